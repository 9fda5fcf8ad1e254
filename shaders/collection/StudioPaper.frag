#version 450
#extension GL_GOOGLE_include_directive : require
// The built-in paper sheet (its main renamed includedPaper), laid on a green cutting mat: the mat
// is the mesh's backdrop, far behind every flap of the folding sheet.
#include "IncludedStudioPaper.glsl"

// Fine lines every quarter unit, heavier every unit, and one diagonal guide.
float matLines(vec2 at) {
    vec2 fine = abs(fract(at * 4.0 + 0.5) - 0.5) / 4.0;
    vec2 heavy = abs(fract(at + 0.5) - 0.5);
    float diagonal = abs(at.x - at.y * 1.2 - 0.3) * 0.77;
    float thin = 1.0 - smoothstep(0.004, 0.014, min(fine.x, fine.y));
    float bold = 1.0 - smoothstep(0.008, 0.022, min(heavy.x, heavy.y));
    return max(max(thin * 0.45, bold), (1.0 - smoothstep(0.006, 0.018, diagonal)) * 0.6);
}

void main() {
    includedPaper();
    float s = clamp(frame.strength, 0.0, 1.5);
    if (world.z > -1.9) {
        // The sheet: its shading follows the strength.
        color.rgb = mix(texture(source, uv).rgb, color.rgb, min(s, 1.0));
        return;
    }
    vec2 at = world.xy;
    float grain = textureLod(paper, fract(at * 0.6), 1.0).r;
    vec3 mat = vec3(0.09, 0.29, 0.22) * (0.88 + 0.24 * grain);
    mat = mix(mat, vec3(0.62, 0.82, 0.7), matLines(at) * (0.35 + 0.4 * s));
    // A lamp over the middle of the mat.
    float lamp = 1.0 - 0.35 * s * smoothstep(0.6, 2.6, length(at * vec2(0.8, 1.1)));
    color = vec4(mat * lamp, 1.0);
}
