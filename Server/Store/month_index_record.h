#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A record of a month index (Log/YYYY/MM/Annals.log): one ended call, 80 comma fields.
// Fields are read with the comma rules of these files: blanks, tabs, CR and LF before a
// field are skipped; a field that begins with a double quote runs to the closing quote,
// two quotes standing for one, and is read without its quotes.
namespace nalo::store::month_index {

inline constexpr std::size_t kFieldCount = 80;

// Field positions, counted from 0.
enum Field : std::size_t {
    kLogNumber = 0,
    kCreated = 1,
    kEnded = 2,
    kKeepFlag = 3,  // 1: the chat log is on disk
    kExpiry = 4,
    kCallerId = 10,
    kCallerNicknameFlag = 11,
    kCallerName = 12,
    kSubject = 13,
    kCallerAddress = 14,
    kTargetId = 20,  // a group or party; empty for calls to users
    kTargetName = 21,
    kAnswererId = 22,
    kAnswererName = 23,
    kAnswererAddress = 24,
};

// Five transfer blocks of ten fields from position 30; offsets within a block.
inline constexpr std::size_t kTransferBlocks = 5;
inline constexpr std::size_t kFirstTransfer = 30;
inline constexpr std::size_t kTransferFields = 10;
enum TransferField : std::size_t {
    kTransferTime = 0,
    kTransferLogNumber = 1,
    kTransferGroup = 2,
    kTransferGroupName = 3,
    kTransferUserId = 4,
    kTransferUserName = 5,
    kTransferAddress = 6,
};
constexpr std::size_t transferField(std::size_t block, TransferField field) {
    return kFirstTransfer + block * kTransferFields + field;
}

// The fields of one line, found as they are asked for: taking the log number of a record
// does not walk the rest of it. The line must outlive the object.
class RecordFields {
public:
    explicit RecordFields(std::string_view line) : line_(line) {}

    // The field without its quotes; empty beyond the last field of the line.
    std::string text(std::size_t position);
    // The field's bytes between its quotes as stored (inner quotes still doubled).
    std::string_view stored(std::size_t position);
    bool quoted(std::size_t position);
    bool empty(std::size_t position) { return stored(position).empty(); }
    // An optional sign and the leading decimal digits of the field; 0 without digits.
    std::int64_t number(std::size_t position);
    // One of the record's id fields (caller, target, answerer, each transfer's group and
    // user) equals `id`, ignoring ASCII case. An empty id is held by nobody.
    bool holdsId(std::string_view id);

private:
    struct Span {
        std::uint32_t begin;
        std::uint32_t length;
        bool quoted;
    };
    const Span& span(std::size_t position);
    void readNextField();

    std::string_view line_;
    std::array<Span, kFieldCount> spans_;  // the first found_ are set
    std::size_t found_ = 0;  // fields read so far
    std::size_t next_ = 0;   // where the next field starts
};

// False only when the line cannot hold the id in any field: the id's bytes, ignoring ASCII
// case, appear nowhere in it. A quick test before reading the fields.
bool mayHoldId(std::string_view line, std::string_view id);

// An optional sign and the leading decimal digits; 0 without digits, clamped at the ends
// of the range.
std::int64_t leadingNumber(std::string_view text);

} // namespace nalo::store::month_index
