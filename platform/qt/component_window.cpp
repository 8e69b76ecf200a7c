/*
 * Turns a class id given as text into a live control: the process's host creates the object, the
 * object is asked for its window interface, and that interface makes the widget. A step that fails
 * ends the call with null and leaves *dispatch as it was, so a caller gets a reference only
 * together with a widget.
 */
#include "platform/qt/component_window.h"

#include <QWidget>

namespace platform {

ComponentHost& ProcessComponentHost()
{
    // Never destroyed: modules stay loaded until the process ends.
    static ComponentHost* host = new ComponentHost;
    return *host;
}

QWidget* CreateComponentControl(QWidget* parent, const QString& classId, int x, int y, int width, int height,
                                TComRef<IDispatch>* dispatch, std::string* error)
{
    auto clsid = Guid::Parse(classId.trimmed().toStdString());
    if (!clsid) {
        if (error) *error = "\"" + classId.toStdString() + "\" is not a class id";
        return nullptr;
    }
    TComRef<IDispatch> object;
    if (ProcessComponentHost().Create(*clsid, IID_IDispatch, reinterpret_cast<void**>(object.Receive()),
                                      error) != S_OK)
        return nullptr;
    TComRef<IComponentWindow> window;
    // An answer of S_OK that leaves the reference empty counts as having no window, too.
    if (object->QueryInterface(IID_IComponentWindow, reinterpret_cast<void**>(window.Receive())) != S_OK ||
        !window) {
        if (error) *error = "class " + clsid->ToString() + " shows no window";
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(window->CreateComponentWindow(parent, x, y, width, height));
    if (widget == nullptr) {
        if (error) *error = "class " + clsid->ToString() + " could not create its window";
        return nullptr;
    }
    if (dispatch) *dispatch = object;
    return widget;
}

} // namespace platform
