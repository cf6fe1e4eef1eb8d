#pragma once

#include <memory>

// The tool's terminal and its way out on a signal.
namespace Terminal
{

enum Stream { StandardInput, StandardError };

// Whether the stream is a terminal (a person reads or types there).
bool isTerminal(Stream stream);

// Standard input's echo is off while it lives, and as it was afterwards.
class HiddenInput
{
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved;
};

// Ends the process at once with status: no static destructors, no atexit handlers.
[[noreturn]] void exitNow(int status);

} // namespace Terminal
