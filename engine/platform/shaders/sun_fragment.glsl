// The sun's disc, pixel stage: a sharp falloff round the direction to the sun.
precision highp float;
in vec3 vRay;
uniform vec3 uToSun;
uniform vec3 uSunColor;
layout(location = 0) out vec4 fragColor;
void main() {
    fragColor = vec4(uSunColor * (pow(max(dot(normalize(vRay), uToSun), 0.0), 900.0) * 0.8), 1.0);
}
