#version 330 core

// The sphere's vertices in the perspective view; the screen's corners in the little planet.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aTexCoord;

uniform mat4 uMVPMatrix;
uniform bool uPlanet;

out vec3 vDirection;
out vec2 vTexCoord;

void main() {
    vDirection = aPosition;
    vTexCoord = aTexCoord;
    gl_Position = uPlanet ? vec4(aPosition.xy, 0.0, 1.0) : uMVPMatrix * vec4(aPosition, 1.0);
}
