// The checksums a decryption notes after each piece it restores in its first
// pass, and checks in the second before the piece's text goes out: a token
// that changed in between stops the run before any text not checked is
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/failure.h"

namespace qorvane::cli {

class Checkpoints {
public:
    Checkpoints(std::vector<std::uint32_t>& list, bool checking) : list_(list), checking_(checking) {
        if (!checking_) list_.clear();
    }
    // Throws Failure, the input changed, where a checksum is not the one noted.
    void note(std::uint32_t checksum) {
        if (!checking_) {
            list_.push_back(checksum);
        } else if (next_ >= list_.size() || list_[next_] != checksum) {
            throw inputChanged();
        }
        ++next_;
    }
    bool allMet() const { return next_ == list_.size(); }

private:
    std::vector<std::uint32_t>& list_;
    bool checking_;
    std::size_t next_ = 0;
};

}  // namespace qorvane::cli
