/*
 * Describes the two screencopy interfaces to libwayland as static tables and sends requests
 * through them by opcode. A capture request on the manager returns a new frame proxy, whose events
 * announce the buffer the client must supply. The client then passes such a buffer to the copy
 * request and waits for ready or failed. Signatures, type arrays, counts and opcodes must agree
 * with each other, because libwayland encodes and decodes messages from them alone.
 */
#include "ScreencopyProtocol.h"

namespace ostrel::screencopy {

namespace {

// Argument types of each message, in signature order; null for plain values.
const wl_interface* captureOutputTypes[] = {&frameInterface, nullptr, &wl_output_interface};
// One entry per signature letter: "nioiiii" has seven, with the new frame first, the cursor flag
// second and the output third.
const wl_interface* captureOutputRegionTypes[] = {
    &frameInterface, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* copyTypes[] = {&wl_buffer_interface};
// Four entries are enough for the longest plain message, "uuuu"; a longer signature would need a
// longer array.
const wl_interface* plainTypes[] = {nullptr, nullptr, nullptr, nullptr};

// Request opcodes are the positions in these tables.
const wl_message managerRequests[] = {
    {"capture_output", "nio", captureOutputTypes},
    {"capture_output_region", "nioiiii", captureOutputRegionTypes},
    {"destroy", "", plainTypes},
};
const wl_message frameRequests[] = {
    {"copy", "o", copyTypes},
    {"destroy", "", plainTypes},
};
const wl_message frameEvents[] = {
    {"buffer", "uuuu", plainTypes},
    {"flags", "u", plainTypes},
    {"ready", "uuu", plainTypes},
    {"failed", "", plainTypes},
};

// Reordering a request table means changing these numbers too.
constexpr std::uint32_t captureOutputRegionOpcode = 1;
constexpr std::uint32_t managerDestroyOpcode = 2;
constexpr std::uint32_t copyOpcode = 0;
constexpr std::uint32_t frameDestroyOpcode = 1;

}  // namespace

// After the name come the version, then the count and table of requests, then those of events; the
// counts must follow the tables.
const wl_interface managerInterface = {
    "zwlr_screencopy_manager_v1", 1, 3, managerRequests, 0, nullptr,
};
const wl_interface frameInterface = {
    "zwlr_screencopy_frame_v1", 1, 2, frameRequests, 4, frameEvents,
};

wl_proxy* captureOutputRegion(wl_proxy* manager, wl_output* output, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height) {
  // The null pointer fills the place of the new object's id, which libwayland assigns itself.
  return wl_proxy_marshal_flags(manager, captureOutputRegionOpcode, &frameInterface,
                                wl_proxy_get_version(manager), 0, nullptr,
                                /*overlay_cursor=*/0, output, x, y, width, height);
}

void copyFrame(wl_proxy* frame, wl_buffer* buffer) {
  wl_proxy_marshal_flags(frame, copyOpcode, nullptr, wl_proxy_get_version(frame), 0, buffer);
}

// The destroy flag frees the client's proxy along with sending the request, so `frame` must not be
// used after this call.
void destroyFrame(wl_proxy* frame) {
  wl_proxy_marshal_flags(frame, frameDestroyOpcode, nullptr, wl_proxy_get_version(frame),
                         WL_MARSHAL_FLAG_DESTROY);
}

void destroyManager(wl_proxy* manager) {
  wl_proxy_marshal_flags(manager, managerDestroyOpcode, nullptr, wl_proxy_get_version(manager),
                         WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace ostrel::screencopy
