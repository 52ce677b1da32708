#version 330 compatibility
// Fragment stage of the "mainImage" convention, part one: the language version and the inputs
// that the shader-image node sets on every event. Desktop GLSL 3.30 in the compatibility
// profile takes the usual sources as written: texture() and texture2D() both sample, integer
// literals initialise floats, and precision qualifiers are accepted.

uniform vec3 iResolution;            // output width and height in pixels, and 1
uniform float iTime;                 // seconds
uniform float iTimeDelta;            // seconds since the previous event
uniform int iFrame;                  // events before this one
uniform float iFrameRate;            // 1 / iTimeDelta
uniform vec4 iMouse;                 // pointer pixel position, press-start pixel position (or -420, -285)
uniform vec4 iDate;                  // year, month (1 to 12), day of month, seconds since local midnight
uniform float iSampleRate;           // not set: 0
uniform vec3 iChannelResolution[4];  // each channel's width and height in pixels, and 1
uniform float iChannelTime[4];       // seconds
uniform sampler2D iChannel0;
uniform sampler2D iChannel1;
uniform sampler2D iChannel2;
uniform sampler2D iChannel3;

// The name older sources use for the time.
#define iGlobalTime iTime
