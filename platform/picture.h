// A recorded drawing that can be replayed into any drawing context and rectangle. A PictureRecorder
// (qt/picture.h) makes one; headless code keeps, copies and plays it without Qt (the frame and
// emptiness are answered on the recorder's side).
#pragma once

#include <memory>

#include "platform/drawing_context.h"

namespace platform {

class PictureRecorder;

class Picture {
public:
    Picture() = default;

    bool IsEmpty() const;
    // The frame in device pixels of the recording and the resolution it was recorded for.
    Size GetFrameSize() const;
    int GetResolutionX() const;
    int GetResolutionY() const;
    // The frame fills the rectangle (logical units of the context).
    void Play(DrawingContext& dc, const Rect& rect) const { dc.PlayPicture(*this, rect); }

    struct Data;
    const Data* GetData() const { return data_.get(); }

private:
    friend class PictureRecorder;
    std::shared_ptr<const Data> data_;
};

} // namespace platform
