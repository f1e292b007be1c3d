#pragma once
// A work space for benchmarks: registered users whose password is their id, optionally
// the party `room@` that up to `partyLimit` members may join, and optionally the agent
// `echo#` that answers each text with the text and "!", in up to `agentCalls` calls at once. Code set 4, so
// bytes pass the socket unchanged; the server listens on an ephemeral port of 127.0.0.1.
#include <filesystem>
#include <string>

namespace nalo::bench {

struct WorkSpaceLayout {
    int users = 0;
    int partyLimit = 0;  // 0: no party
    int agentCalls = 0;  // 0: no agent
};

class BenchWorkSpace {
public:
    // A fresh folder under $TMPDIR, removed with the object.
    explicit BenchWorkSpace(const WorkSpaceLayout& layout);
    // The given folder, kept afterwards; the profile store is written only when the folder
    // does not hold this layout yet, so large directories can be reused between runs.
    BenchWorkSpace(const WorkSpaceLayout& layout, const std::filesystem::path& root);
    ~BenchWorkSpace();
    BenchWorkSpace(const BenchWorkSpace&) = delete;
    BenchWorkSpace& operator=(const BenchWorkSpace&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // "user000007": the id (and password) of user 7.
    static std::string userId(int index);
    static constexpr const char* kPartyId = "room@";
    static constexpr const char* kAgentId = "echo#";

private:
    void build(const WorkSpaceLayout& layout);
    void buildAgent(int calls);
    void writeSettings(const WorkSpaceLayout& layout);

    std::filesystem::path root_;
    bool owned_;
};

} // namespace nalo::bench
