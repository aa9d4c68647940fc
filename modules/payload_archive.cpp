#include "modules/payload_archive.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/work_file_names.h"
#include "lzh/module_codec.h"
#include "lzh/module_id.h"
#include "modules/left_files.h"

namespace tolvex {

std::optional<std::vector<std::uint8_t>> CompressPayload(RunContext& run, const OptionState& option,
                                                         std::span<const std::uint8_t> data,
                                                         const std::string& stored_name) {
  if (data.empty()) return std::nullopt;
  EncodeOptions options;
  options.progress = !run.quiet;
  std::vector<std::uint8_t> archive = EncodeModule(
      run.codec, data, ParseModuleIdString(option.module_id_text), stored_name, options);
  archive.push_back(0);  // the end mark, which goes into the image after the module too
  LeaveFile(run, std::string(kArchiveFile), archive);
  return archive;
}

std::vector<std::uint8_t> DecodeReadyMadeModule(RunContext& run,
                                                std::span<const std::uint8_t> module,
                                                const std::string& name, std::size_t max) {
  DecodedModule decoded = WithFatalSubject("decoding " + name, [&] {
    DecodedModule d = DecodeModule(run.codec, module);
    if (!RequireDecodedData(d, name)) d.data.clear();
    return d;
  });
  if (decoded.data.size() > max) {
    std::vector<std::uint8_t> view(decoded.data.begin(),
                                   decoded.data.begin() + static_cast<std::ptrdiff_t>(max));
    LeaveFile(run, std::string(kDecodedFile), std::move(decoded.data));
    return view;
  }
  LeaveFile(run, std::string(kDecodedFile), decoded.data);
  return std::move(decoded.data);
}

}  // namespace tolvex
