// Reading JPEG files back in tests with libjpeg; a broken file gives an empty result instead of
// ending the test program.
#include "jpeg_reader.h"

#include <csetjmp>

namespace {

// The libjpeg manager comes first so that the pointer libjpeg keeps in cinfo->err can be cast back
// to this struct to reach the jump buffer.
struct ReaderErrors {
    jpeg_error_mgr base;
    jmp_buf recovery;
};

// Replaces libjpeg's error_exit, which would end the process, with a jump back to the setjmp in
// DecodeJpeg.
[[noreturn]] void ReturnToReader(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ReaderErrors*>(cinfo->err)->recovery, 1);
}

}  // namespace

DecodedJpeg DecodeJpeg(const std::wstring& path)
{
    DecodedJpeg out;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return out;
    jpeg_decompress_struct cinfo;
    ReaderErrors errors;
    // The error manager must be set before jpeg_create_decompress, which can already report
    // errors.
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ReturnToReader;
    // A libjpeg error lands here with a nonzero value; the decoder and file are released and an
    // empty result is returned, dropping any fields already filled in.
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        fclose(file);
        return DecodedJpeg{};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    out.width = cinfo.image_width;
    out.height = cinfo.image_height;
    out.components = cinfo.num_components;
    out.colourSpace = cinfo.jpeg_color_space;
    out.progressive = cinfo.progressive_mode;
    out.arithmetic = cinfo.arith_code;
    // Sampling factors are kept for at most three components.
    for (int c = 0; c < cinfo.num_components && c < 3; ++c) {
        out.sampling[c][0] = cinfo.comp_info[c].h_samp_factor;
        out.sampling[c][1] = cinfo.comp_info[c].v_samp_factor;
    }
    // Only the first two quantization tables are copied, and only those the header defined; they
    // are read before decoding starts.
    for (int t = 0; t < 2; ++t)
        if (cinfo.quant_tbl_ptrs[t])
            for (int i = 0; i < 64; ++i) out.quant[t][i] = cinfo.quant_tbl_ptrs[t]->quantval[i];
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Three bytes a pixel because the output is RGB; each scanline goes to its own row, e.g. width
    // 100 puts row 2 at byte 600.
    out.rgb.resize(size_t(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return out;
}

// The frame marker tells baseline (SOF0) from extended or progressive frames.
bool HasBaselineFrame(const std::wstring& path)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    std::vector<unsigned char> bytes;
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    fclose(file);
    bool sof0 = false, otherFrame = false;
    // Only markers before the first scan are examined, and i + 1 stays inside the buffer.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF) continue;
        unsigned m = bytes[i + 1];
        if (m == 0xC0) sof0 = true;
        // C4, C8 and CC are the Huffman table, reserved and arithmetic conditioning markers, not
        // frames; every other value from C1 to CF is a non-baseline frame.
        if (m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) otherFrame = true;
        if (m == 0xDA) break;    // start of scan: the entropy-coded data follows
    }
    // A file without SOF0 is never counted as baseline, even if it has no other frame marker.
    return sof0 && !otherFrame;
}

