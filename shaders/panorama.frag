#version 330 core

in vec3 vDirection;
in vec2 vTexCoord;

// The photo in horizontal pieces of uPieceStep rows (the last may have fewer); each also holds the row
// next to it of each neighbour, so filtering across a seam reads what one whole texture would.
const int MAX_PIECES = 12;
uniform sampler2D uPieces[MAX_PIECES];
uniform int uPieceCount;
uniform int uPieceStep;
uniform ivec2 uImageSize;
// A tilted photo: each direction is turned into the photo's frame and looked up on its own.
uniform bool uTilted;
uniform mat3 uPhotoFromWorld;
// The photo's part of the full panorama: left, top, width, height as fractions.
uniform vec4 uCrop;
uniform vec3 uClearColour;
// Little planet: per pixel the turn clockwise from screen up and the full panorama's row; the full
// panorama's u straight up the screen; the world's horizontal directions of screen up and right.
uniform bool uPlanet;
uniform sampler2D uPlanetMap;
uniform float uPlanetU0;
uniform vec3 uPlanetUp;
uniform vec3 uPlanetRight;

out vec4 fragColor;

const float PI = 3.14159265358979;

// GLSL 3.30 indexes sampler arrays with constants only.
vec4 sample_piece(int k, vec2 uv) {
    switch (k) {
    case 0: return textureLod(uPieces[0], uv, 0.0);
    case 1: return textureLod(uPieces[1], uv, 0.0);
    case 2: return textureLod(uPieces[2], uv, 0.0);
    case 3: return textureLod(uPieces[3], uv, 0.0);
    case 4: return textureLod(uPieces[4], uv, 0.0);
    case 5: return textureLod(uPieces[5], uv, 0.0);
    case 6: return textureLod(uPieces[6], uv, 0.0);
    case 7: return textureLod(uPieces[7], uv, 0.0);
    case 8: return textureLod(uPieces[8], uv, 0.0);
    case 9: return textureLod(uPieces[9], uv, 0.0);
    case 10: return textureLod(uPieces[10], uv, 0.0);
    default: return textureLod(uPieces[11], uv, 0.0);
    }
}

// The photo at t (0 to 1 over its width and height), from the piece that shows that row.
vec4 sample_photo(vec2 t) {
    float y = t.y * float(uImageSize.y);
    int k = clamp(int(y) / uPieceStep, 0, uPieceCount - 1);
    int first = max(k * uPieceStep - 1, 0);
    int end = min((k + 1) * uPieceStep + 1, uImageSize.y);
    return sample_piece(k, vec2(t.x, (y - float(first)) / float(end - first)));
}

// Where a direction of the level world lies in the full panorama, u from its left edge, v from its top.
vec2 tilted_point(vec3 world) {
    vec3 d = normalize(uPhotoFromWorld * world);
    // The sphere's u falls as its angle about the up axis grows, with the photo's centre at angle 0.
    return vec2(fract(0.5 - atan(d.z, d.x) / (2.0 * PI)), acos(clamp(d.y, -1.0, 1.0)) / PI);
}

void main() {
    // A level photo needs no trigonometry: the sphere's coordinates, or the planet's map, are the full
    // panorama's own.
    vec2 full;
    if (uPlanet) {
        vec2 here = texelFetch(uPlanetMap, ivec2(gl_FragCoord.xy), 0).rg;
        full = vec2(fract(uPlanetU0 + here.x), here.y);
        if (uTilted) {
            float elevation = (0.5 - here.y) * PI;
            float turn = here.x * 2.0 * PI;
            full = tilted_point(cos(elevation) * (sin(turn) * uPlanetRight + cos(turn) * uPlanetUp) +
                                vec3(0.0, sin(elevation), 0.0));
        }
    } else {
        full = uTilted ? tilted_point(vDirection) : vec2(fract(vTexCoord.x), vTexCoord.y);
    }
    vec2 t = (full - uCrop.xy) / uCrop.zw;
    if (t.x < 0.0 || t.x > 1.0 || t.y < 0.0 || t.y > 1.0) {
        fragColor = vec4(uClearColour, 1.0);
        return;
    }
    // A crop's edge columns must not blend with the opposite edge across the texture's wrap.
    if (uCrop.z < 1.0) {
        float half_texel = 0.5 / float(uImageSize.x);
        t.x = clamp(t.x, half_texel, 1.0 - half_texel);
    }
    fragColor = sample_photo(t);
}
