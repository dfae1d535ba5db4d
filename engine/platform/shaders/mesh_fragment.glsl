// The mesh's pixel stage. Kept free of branches: a software rasteriser runs both sides of each.
precision highp float;
#if TEXTURED
in vec2 vUv;
#endif
in float vFog;
in vec3 vLit;
uniform vec4 uColor;  // the alpha; the colour is in the vertex's light
#if TEXTURED
uniform sampler2D uAlbedo;
#endif
uniform vec3 uFogColor;
#if SHADOW_TAPS > 0
in vec3 vShadowed;
in vec3 vShadow;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowFade;
uniform vec2 uShadowTexel;
#endif
#if GLOSSY
in vec3 vNormal;
in vec3 vToEye;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform float uGloss;
#endif
layout(location = 0) out vec4 fragColor;

float sunlight() {
#if SHADOW_TAPS == 0
    return 1.0;
#else
    vec3 p = vShadow;
#if SHADOW_TAPS == 1
    // One tap, filtered by the hardware compare over 2 x 2 texels.
    float lit = texture(uShadowMap, p);
#else
    // 2 x 2 taps, each filtered by the hardware compare: softer edges.
    float lit = 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, p.z))
                      + texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, p.z))
                      + texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, p.z))
                      + texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, p.z)));
#endif
    // Outside the map, or beyond its far end, is lit; a map that follows the
    // camera fades out towards its edge instead of ending in a hard border.
    vec2 edge = min(p.xy, 1.0 - p.xy);
    float weight = clamp(min(edge.x, edge.y) * uShadowFade, 0.0, 1.0) * step(p.z, 0.9992);
    return mix(1.0, lit, weight);
#endif
}

void main() {
#if TEXTURED
    vec4 texel = texture(uAlbedo, vUv);
#else
    vec4 texel = vec4(1.0);
#endif
    float shade = sunlight();
#if SHADOW_TAPS > 0
    vec3 color = texel.rgb * (vLit - vShadowed * (1.0 - shade));
#else
    vec3 color = texel.rgb * vLit;
#endif
#if GLOSSY
    // The highlight's power of 48 by squaring: cheaper than pow.
    vec3 n = normalize(vNormal);
    float h = max(dot(n, normalize(normalize(vToEye) - uLightDirection)), 0.0);
    float h2 = h * h;
    float h4 = h2 * h2;
    float h16 = h4 * h4 * h4 * h4;
    color += uLightColor * (h16 * h16 * h16 * uGloss * shade);
#endif
    float fog = clamp(vFog, 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog * fog * (3.0 - 2.0 * fog)), texel.a * uColor.a);
}
