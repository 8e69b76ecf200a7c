// The dial-up's status window as the dialling steps use it: made before the modem is initialised,
// it shows the step under way and a picture of the waiting modem, and its close button cancels.
// The program installs its window (comm/ui/dial_status_window.h); without one the prompt service's
// progress box stands in.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace comm6150 {

class DialStatus {
public:
    virtual ~DialStatus() = default;
    virtual void SetText(const std::string& text) = 0;
    // Lets the window handle what waits for it; true once the user cancelled.
    virtual bool PumpMessages() = 0;
    // The next picture of the modem's animation.
    virtual void Animate() = 0;
};

using DialStatusMaker = std::function<std::unique_ptr<DialStatus>()>;
// Installs the maker of the window (null: the progress box again); returns the previous one.
DialStatusMaker SetDialStatusMaker(DialStatusMaker maker);
// Opens the status window of a dial-up.
std::unique_ptr<DialStatus> OpenDialStatus();

} // namespace comm6150
