#version 120
// The shadow map's vertex stage: each vertex's place in the light's view for shadow.frag. Texture unit 7's
// matrix maps world positions into the depth map; cameraInverse takes the camera's view back out of the
// modelview matrix, which also holds the object's own transform.
uniform mat4 cameraInverse;
varying vec4 shadowCoord;

void main()
{
    shadowCoord = gl_TextureMatrix[7] * (cameraInverse * (gl_ModelViewMatrix * gl_Vertex));
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
