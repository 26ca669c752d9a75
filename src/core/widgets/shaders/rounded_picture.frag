#version 440
// Draws the source texture into `picture` (a rectangle in item pixels: cover or contain geometry) inside a
// rounded rectangle of the item's size, with a one-pixel soft edge; nothing outside either.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float radius;
    vec4 picture;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 p = qt_TexCoord0 * size;
    vec2 half_size = size * 0.5;
    vec2 q = abs(p - half_size) - (half_size - vec2(radius));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    vec2 uv = (p - picture.xy) / picture.zw;
    vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    fragColor = texture(source, uv) * (coverage * inside.x * inside.y * qt_Opacity);
}
