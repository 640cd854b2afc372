#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How a refused field is shown to the user.
enum class NoticeKind {
    MessageBox, // application message box, OK button, exclamation icon
    Balloon,    // balloon tip at the control, its page brought to the front
};

// What happens to the control after a message box.
enum class FocusMode {
    None,
    Focus,          // the control gets the focus
    FocusSelectAll, // the control gets the focus with all its text selected
};

// Why a page value cannot be stored, and what the user must be shown.
// The core never shows anything itself; the page layer turns this into a
// message box or a balloon tip.
struct FieldError {
    NoticeKind kind = NoticeKind::MessageBox;
    uint32_t stringId = 0;
    std::vector<int> args; // printf arguments of the string-table text
    int controlId = 0;     // the control that shows the field
    FocusMode focus = FocusMode::None;

    // The text with its arguments filled in.
    std::string Text() const;

    bool operator==(const FieldError&) const = default;
};

// An encoder's outcome: empty when the field was stored.
using EncodeResult = std::optional<FieldError>;

inline FieldError MessageBoxError(uint32_t id, int control, FocusMode focus = FocusMode::None,
                                  std::vector<int> args = {})
{
    return FieldError{NoticeKind::MessageBox, id, std::move(args), control, focus};
}

inline FieldError BalloonError(uint32_t id, int control, std::vector<int> args = {})
{
    return FieldError{NoticeKind::Balloon, id, std::move(args), control, FocusMode::None};
}

} // namespace corvane
