#version 330 core

in vec3 vDirection;
in vec2 vTexCoord;

// The photo comes in horizontal pieces, one drawn a pass: the piece's texture, the rows of the photo
// this pass draws (the first pass also what lies above the photo, the last what lies below) and the rows
// its piece holds, first and count: one more on each side than it draws, for filtering across a seam.
uniform sampler2D uPanorama;
uniform vec2 uDrawnRows;
uniform vec2 uPieceRows;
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

// PI is the program's own value, which the renderer puts in after the version line.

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
    float y = t.y * float(uImageSize.y);
    if (y < uDrawnRows.x || y >= uDrawnRows.y)
        discard;
    if (t.x < 0.0 || t.x > 1.0 || t.y < 0.0 || t.y > 1.0) {
        fragColor = vec4(uClearColour, 1.0);
        return;
    }
    // A crop's edge columns must not blend with the opposite edge across the texture's wrap.
    if (uCrop.z < 1.0) {
        float half_texel = 0.5 / float(uImageSize.x);
        t.x = clamp(t.x, half_texel, 1.0 - half_texel);
    }
    fragColor = texture(uPanorama, vec2(t.x, (y - uPieceRows.x) / uPieceRows.y));
}
