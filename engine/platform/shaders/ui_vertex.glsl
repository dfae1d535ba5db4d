// A UI vertex: its pixel (y down) and texture coordinate, and its tint.
layout(location = 0) in vec4 aPixelUv;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aPixelUv.zw;
    vColor = aColor;
    gl_Position = vec4(aPixelUv.x / uScreen.x * 2.0 - 1.0, 1.0 - aPixelUv.y / uScreen.y * 2.0, 0.0, 1.0);
}
