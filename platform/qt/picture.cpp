#include "platform/qt/picture.h"

#include "platform/qt/device_op.h"

namespace platform {

bool Picture::IsEmpty() const
{
    return !data_ || data_->ops.empty();
}
Size Picture::GetFrameSize() const
{
    return data_ ? data_->frame : Size{};
}
int Picture::GetResolutionX() const
{
    return data_ ? data_->dpiX : 0;
}
int Picture::GetResolutionY() const
{
    return data_ ? data_->dpiY : 0;
}

namespace {

std::shared_ptr<Picture::Data> NewData(int width, int height, int dpiX, int dpiY)
{
    auto data = std::make_shared<Picture::Data>();
    data->frame = {std::max(width, 0), std::max(height, 0)};
    data->dpiX = dpiX > 0 ? dpiX : 96;
    data->dpiY = dpiY > 0 ? dpiY : 96;
    return data;
}

} // namespace

PictureRecorder::PictureRecorder(int width, int height, int dpiX, int dpiY)
    : PainterContext(width, height, dpiX, dpiY, DeviceKind::Metafile),
      data_(NewData(width, height, dpiX, dpiY))
{
}

PictureRecorder::PictureRecorder(const DrawingContext& attribute, int width, int height)
    : PictureRecorder(width, height, attribute.GetDeviceCaps(LOGPIXELSX), attribute.GetDeviceCaps(LOGPIXELSY))
{
}

PictureRecorder::~PictureRecorder() = default;

void PictureRecorder::Emit(DeviceOp&& op)
{
    data_->ops.push_back(std::move(op));
}

Picture PictureRecorder::Close()
{
    Picture picture;
    picture.data_ = data_;
    data_ = NewData(data_->frame.cx, data_->frame.cy, data_->dpiX, data_->dpiY);
    return picture;
}

} // namespace platform
