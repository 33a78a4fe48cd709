#include "util/page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace ritmora {

PageBuffer::PageBuffer(std::size_t size) : size_(size) {
    if (size < kLargePage) {
        heap_ = std::make_unique_for_overwrite<char[]>(size);
        data_ = heap_.get();
        return;
    }
    // One large page more than needed, so that the buffer can start on a large-page boundary.
    const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    mappingSize_ = rounded + kLargePage;
    mapping_ = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    // A 5 MiB request is rounded to 6 and maps 8. If the mapping starts 0.5 MiB past a boundary,
    // data_ lies 1.5 MiB in, which leaves 6.5 MiB for the 6 needed.
    data_ = static_cast<char*>(mapping_) + (kLargePage - start % kLargePage) % kLargePage;
#ifdef MADV_HUGEPAGE
    // Only advice: without large pages the buffer works the same, in small ones.
    ::madvise(data_, rounded, MADV_HUGEPAGE);
#endif
}

void adviseLargePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr auto kPage = PageBuffer::kLargePage;
    const std::size_t before = (kPage - reinterpret_cast<std::uintptr_t>(data) % kPage) % kPage;
    const std::size_t whole = size > before ? (size - before) / kPage * kPage : 0;
    if (whole > 0) ::madvise(data + before, whole, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

PageBuffer::~PageBuffer() { release(); }

// The member initialisers make this object empty first, so the release inside the assignment has
// nothing to free.
PageBuffer::PageBuffer(PageBuffer&& other) noexcept { *this = std::move(other); }

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this == &other) return *this;
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappingSize_ = std::exchange(other.mappingSize_, 0);
    heap_ = std::move(other.heap_);
    return *this;
}

void PageBuffer::release() {
    // Unmaps from mapping_, not data_, which may lie further in.
    if (mapping_ != nullptr) ::munmap(mapping_, mappingSize_);
    mapping_ = nullptr;
    heap_.reset();
    data_ = nullptr;
    size_ = 0;
}

}  // namespace ritmora
