#version 330 core

in vec3 vDirection;
in vec2 vScreen;

uniform sampler2D uPanorama;
// Level world to the photo's own frame (its pitch and roll).
uniform mat3 uPhotoFromWorld;
// The photo's part of the full panorama: left, top, width, height as fractions.
uniform vec4 uCrop;
uniform vec3 uClearColour;
uniform bool uPlanet;
// Little planet: screen to the plane of the stereographic projection, and the world's horizontal
// directions of screen up and screen right.
uniform vec2 uPlanetScale;
uniform vec3 uPlanetUp;
uniform vec3 uPlanetRight;

out vec4 fragColor;

const float PI = 3.14159265358979;

// The inverse of the stereographic projection from the zenith onto the plane that touches the nadir.
vec3 planet_direction() {
    vec2 p = vScreen * uPlanetScale;
    vec3 h = p.x * uPlanetRight + p.y * uPlanetUp;
    float t = 4.0 / (dot(p, p) + 4.0);
    return vec3(t * h.x, 1.0 - 2.0 * t, t * h.z);
}

void main() {
    vec3 d = normalize(uPhotoFromWorld * (uPlanet ? planet_direction() : vDirection));
    // The sphere's u falls as its angle about the up axis grows, with the photo's centre at angle 0.
    vec2 full = vec2(fract(0.5 - atan(d.z, d.x) / (2.0 * PI)), acos(clamp(d.y, -1.0, 1.0)) / PI);
    vec2 t = (full - uCrop.xy) / uCrop.zw;
    if (t.x < 0.0 || t.x > 1.0 || t.y < 0.0 || t.y > 1.0) {
        fragColor = vec4(uClearColour, 1.0);
        return;
    }
    // A crop's edge columns must not blend with the opposite edge across the texture's wrap.
    if (uCrop.z < 1.0) {
        float half_texel = 0.5 / float(textureSize(uPanorama, 0).x);
        t.x = clamp(t.x, half_texel, 1.0 - half_texel);
    }
    fragColor = texture(uPanorama, t);
}
