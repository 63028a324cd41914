// The .Z format of `compress`, in which most documents are stored: adaptive LZW.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gui {

/// Nothing for a stream that is damaged, empty or of another format.
std::optional<std::string> uncompress_mem(std::string_view packed);
std::string compress_mem(std::string_view plain);

/// The decoded, and the encoded, contents of a file.
std::optional<std::string> FiletoMem(const std::string& path);
std::optional<std::string> compressFiletoMem(const std::string& path);

/// From file to file. The output is created afresh, for its owner only. False on any failure.
bool uncompress_file(const std::string& input, const std::string& output);
bool compress_file(const std::string& input, const std::string& output);

/// How many input bytes the encoder has turned into 256 output bytes. Past 2^23 input bytes the
/// output is divided first, so that the product cannot overflow. A divisor that comes to 0 counts
/// as 1. A full table is cleared when this is not better than it was at the last check. By then it
/// has written far more than 256 bytes.
std::size_t compression_ratio(std::size_t bytes_in, std::size_t bytes_out);

/// Whether the file begins as `compress` writes by default: 16-bit codes, block mode.
bool is_compressed_doc(const std::string& path);
/// Decodes a file in place. On failure the file stays as it was.
bool decompress_doc(const std::string& path);

}  // namespace gui
