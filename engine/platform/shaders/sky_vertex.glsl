// The sky, drawn after the opaque meshes at the far plane so that only the
// pixels they leave are shaded. Its colours change slowly across the screen,
// so a grid of SKY_CELLS x SKY_CELLS cells works them out per vertex and a
// pixel only takes its colour; the sun's small sharp disc is drawn apart over
// the few pixels round it (sun_vertex.glsl).
uniform mat4 uInverseViewProjection;
uniform float uHasCamera;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uFog;
uniform vec3 uToSun;
uniform vec3 uSunColor;
out vec3 vColor;
void main() {
    // Six vertices per cell, two triangles.
    int cell = gl_VertexID / 6;
    int corner = gl_VertexID % 6;
    vec2 at = vec2(float(cell % SKY_CELLS), float(cell / SKY_CELLS));
    at += vec2(corner == 1 || corner == 2 || corner == 4 ? 1.0 : 0.0, corner == 2 || corner == 4 || corner == 5 ? 1.0 : 0.0);
    vec2 ndc = at / float(SKY_CELLS) * 2.0 - 1.0;
    float h = ndc.y * 0.5 + 0.5;
    vec3 dir = vec3(0.0, 0.0, 1.0);
    if (uHasCamera > 0.5) {
        vec4 far = uInverseViewProjection * vec4(ndc, 1.0, 1.0);
        vec4 near = uInverseViewProjection * vec4(ndc, -1.0, 1.0);
        dir = normalize(far.xyz / far.w - near.xyz / near.w);
        h = dir.y;
    }
    vec3 color = mix(uHorizon, uTop, pow(clamp(h, 0.0, 1.0), 0.625));
    if (h < 0.0) color = mix(uHorizon, uFog, clamp(-h * 8.0, 0.0, 1.0));
    // The sun's wide glow.
    if (uHasCamera > 0.5) color += uSunColor * (pow(max(dot(dir, uToSun), 0.0), 14.0) * 0.12);
    vColor = color;
    gl_Position = vec4(ndc, 1.0, 1.0);
}
