// Opens arbitrary bytes as a compound file and reads every storage and stream in it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/compound_file.h"

namespace {

// Goes depth first: a storage is opened and walked by recursion before its next sibling, a stream
// is read to its end. An element that fails to open is skipped and its siblings are still visited.
void Walk(platform::CompoundStorage& storage)
{
    std::vector<platform::ElementStat> elements;
    if (platform::StorageFailed(storage.EnumElements(&elements)))
        return;
    std::vector<std::uint8_t> buffer(4096);
    for (const auto& e : elements) {
        if (e.type == platform::STGTY_STORAGE) {
            std::shared_ptr<platform::CompoundStorage> sub;
            if (platform::StorageSucceeded(
                    storage.OpenStorage(e.name, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &sub)))
                Walk(*sub);
            continue;
        }
        std::shared_ptr<platform::CompoundStream> stream;
        if (platform::StorageFailed(
                storage.OpenStream(e.name, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
            continue;
        std::size_t read = 0;
        // Only a successful read of zero bytes or a failure ends the loop, so a short read does
        // not. If reads fill the buffer, 5000 bytes take three: 4096, 904 and 0.
        do {
            if (platform::StorageFailed(stream->ReadBytes(buffer.data(), buffer.size(), &read)))
                break;
        } while (read > 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::shared_ptr<platform::CompoundStorage> root;
    std::string error;
    // Bytes refused as a compound file are a normal outcome, and the error text is not looked at.
    if (platform::StorageSucceeded(platform::OpenCompoundBytes(std::vector<std::uint8_t>(data, data + size),
                                                               platform::STGM_READ, &root, &error)))
        Walk(*root);
    return 0;
}
