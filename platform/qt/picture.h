// Recorded drawing that can be replayed into any drawing context and rectangle: what a metafile is
// to the program. A PictureRecorder is a drawing context of kind Metafile; Close() hands out the
// Picture. Replaying applies the target's own rules (inversions are not drawn on a printer).
#pragma once

#include <memory>

#include "platform/qt/painter_context.h"

namespace platform {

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

class PictureRecorder : public PainterContext {
public:
    // A frame of width x height device pixels at the given resolution (pixels per inch).
    PictureRecorder(int width, int height, int dpiX = 96, int dpiY = 96);
    // Measures text and sizes for the attribute context's device (the printer the picture is for).
    PictureRecorder(const DrawingContext& attribute, int width, int height);
    ~PictureRecorder() override;

    // Ends the recording: the picture of everything drawn so far; the recorder starts empty again.
    Picture Close();

protected:
    void Emit(DeviceOp&& op) override;

private:
    std::shared_ptr<Picture::Data> data_;
};

} // namespace platform
