// A UI rectangle's pixel stage: its texture times its colour.
precision highp float;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * uColor; }
