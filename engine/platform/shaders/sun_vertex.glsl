// The sun's disc: a square round the sun's place on the screen (uSunRect:
// centre and half size, in clip units), added over the sky.
uniform mat4 uInverseViewProjection;
uniform vec4 uSunRect;
out vec3 vRay;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
    vec2 ndc = uSunRect.xy + corner * uSunRect.zw;
    vec4 far = uInverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec4 near = uInverseViewProjection * vec4(ndc, -1.0, 1.0);
    vRay = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(ndc, 1.0, 1.0);
}
