#version 440
// One-pass blur of a small copy of the backdrop: 7 x 7 taps spread over `radius` pixels, weighted by a
// Gaussian. The copy is already scaled down, so few taps give a smooth result.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 pixelSize;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -3; y <= 3; ++y) {
        for (int x = -3; x <= 3; ++x) {
            vec2 offset = vec2(float(x), float(y)) / 3.0;
            float weight = exp(-dot(offset, offset) * 2.0);
            sum += texture(source, qt_TexCoord0 + offset * radius * pixelSize) * weight;
            total += weight;
        }
    }
    fragColor = sum / total * qt_Opacity;
}
