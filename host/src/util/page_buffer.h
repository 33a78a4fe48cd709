#pragma once

#include <cstddef>
#include <memory>

namespace ritmora {

// A scratch buffer for a whole store file or its parsed text, uninitialised. From a size of
// kLargePage on it comes straight from the kernel in large pages where the system offers
// them: filling a fresh 8 MB buffer of small pages took five times as long here, most of it
// page faults, and the store is read into fresh memory once per run.
class PageBuffer {
public:
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;

    PageBuffer() = default;
    explicit PageBuffer(std::size_t size);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // of mappingSize_ bytes, when not from the heap
    std::size_t mappingSize_ = 0;
    std::unique_ptr<char[]> heap_;
};

// Asks for large pages under the whole large pages of [data, data + size), memory not written
// yet: a text of megabytes copied into a fresh block then faults once per 2 MB, not per 4 KB.
void adviseLargePages(char* data, std::size_t size);

}  // namespace ritmora
