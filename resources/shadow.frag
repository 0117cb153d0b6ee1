#version 120
// The shadow map's fragment stage: the base colour darkened by the share of sixteen depth-map taps, spaced
// a pixel apart around the point, from which the light does not see it.
uniform sampler2DShadow ShadowMap;  // texture unit 7, comparing with GL_LEQUAL
uniform sampler2D baseTex;          // texture unit 0, where the objects bind their base textures
uniform float xPixelOffset;
uniform float yPixelOffset;
varying vec4 shadowCoord;

const float shadowed = 0.4;  // the share of its colour a point in full shadow keeps
const float bias = 0.000002; // depth rounding between the map and the lookup

// How the surface's depth in the map changes along the map's u and v, from its screen-space derivatives,
// so that surfaces sloped to the light do not shadow themselves.
vec2 DepthSlope(vec3 c)
{
    vec3 ddx = dFdx(c);
    vec3 ddy = dFdy(c);
    float det = ddx.x * ddy.y - ddx.y * ddy.x;
    if (abs(det) < 1e-20) return vec2(0.0);
    return vec2(ddy.y * ddx.z - ddx.y * ddy.z, ddx.x * ddy.z - ddy.x * ddx.z) / det;
}

// One tap beside the point, compared with the surface's own depth there, less the allowance.
float Tap(vec3 c, vec2 slope, float allowance, float dx, float dy)
{
    vec2 offset = vec2(dx * xPixelOffset, dy * yPixelOffset);
    return shadow2D(ShadowMap, vec3(c.xy + offset, c.z + dot(slope, offset) - allowance)).r;
}

void main()
{
    vec3 c = shadowCoord.xyz / shadowCoord.w;
    vec2 slope = DepthSlope(c);
    // The map holds each texel's depth at its centre, up to half a texel's slope from where a tap lands.
    float allowance = bias + 0.5 * (abs(slope.x) * xPixelOffset + abs(slope.y) * yPixelOffset);
    float lit = 0.0;
    for (float y = -1.5; y <= 1.5; y += 1.0)
        for (float x = -1.5; x <= 1.5; x += 1.0) lit += Tap(c, slope, allowance, x, y);
    lit /= 16.0;
    vec4 base = gl_Color * texture2D(baseTex, gl_TexCoord[0].st);
    gl_FragColor = vec4(base.rgb * (shadowed + (1.0 - shadowed) * lit), base.a);
}
