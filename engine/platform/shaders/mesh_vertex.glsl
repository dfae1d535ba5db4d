// The mesh's vertex stage. Variants (see MeshVariant): SHADOW_TAPS, LAMPS (the
// lamps that reach this mesh), GLOSSY and TEXTURED. The sun, the ambient and
// the tint are linear across a flat face, so they are lit per vertex, exactly;
// so are the lamps, whose light changes slowly over their range of metres, with
// big faces drawn cut into cells (see kCellsPerRange). A pixel then only reads its
// texture and shadow, adds a highlight on glossy meshes, and fogs.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 aTint;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform mat4 uScreen;  // moves the picture only: a weapon fitted to the screen
uniform vec2 uTiling;
uniform vec3 uCameraPosition;
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uEmission;
uniform vec2 uFogScale;  // view depth to fog amount: depth * x + y
#if TEXTURED
out vec2 vUv;
#endif
out float vFog;
out vec3 vLit;
#if SHADOW_TAPS > 0
out vec3 vShadowed;
uniform mat4 uLightMatrix;
uniform float uNormalOffset;
out vec3 vShadow;
#endif
#if GLOSSY
out vec3 vNormal;
out vec3 vToEye;
#endif
#if LAMPS > 0
// xyz the position, w one over the range.
uniform vec4 uLampPosition[LAMPS];
uniform vec3 uLampColor[LAMPS];

vec3 lamp(int i, vec3 world, vec3 n) {
    vec3 toLamp = uLampPosition[i].xyz - world;
    float d2 = dot(toLamp, toLamp);
    float inverse = inversesqrt(max(d2, 1e-6));
    float fade = clamp(1.0 - uLampPosition[i].w * d2 * inverse, 0.0, 1.0);
    return uLampColor[i] * (fade * fade * max(dot(n, toLamp) * inverse, 0.0));
}
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 n = normalize(uNormalMatrix * aNormal);
#if TEXTURED
    vUv = aUv * uTiling;
#endif
    // Wrapped sunlight: a soft terminator. A shadow takes away only the direct
    // part (vShadowed), so shadows meet the dark side without a seam.
    float ndl = dot(n, -uLightDirection);
    float wrap = clamp((ndl + 0.4) / 1.4, 0.0, 1.0);
    vec3 tint = aTint * uColor.rgb;
    vec3 lit = uAmbient * (0.78 + 0.22 * n.y) + uLightColor * wrap;
    vLit = tint * mix(lit, vec3(1.0), uEmission);
#if LAMPS > 0
    vec3 lamps = lamp(0, world.xyz, n);
    for (int i = 1; i < LAMPS; ++i) lamps += lamp(i, world.xyz, n);
    vLit += tint * (1.0 - uEmission) * lamps;
#endif
#if SHADOW_TAPS > 0
    vShadowed = tint * uLightColor * (0.72 * max(ndl, 0.0) * (1.0 - uEmission));
    // The light's projection is orthographic: the map coordinates need no
    // divide, so they are finished here. Looking the shadow up a little off
    // the surface keeps acne away.
    vShadow = (uLightMatrix * vec4(world.xyz + n * uNormalOffset, 1.0)).xyz * 0.5 + 0.5;
    vShadow.z -= 0.0008;
#endif
#if GLOSSY
    vNormal = n;
    // Affine in the position, so interpolating it is exact.
    vToEye = uCameraPosition - world.xyz;
#endif
    gl_Position = uScreen * (uViewProjection * world);
    // Fog by the depth along the view, which is affine too; a pixel only
    // clamps and eases it.
    vFog = gl_Position.w * uFogScale.x + uFogScale.y;
}
