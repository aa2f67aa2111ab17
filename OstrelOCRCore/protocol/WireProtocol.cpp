/*
 * Translates requests and responses to and from JSON and moves their bytes through a file
 * descriptor. A frame is a four-byte big-endian length and the JSON; a request may add a second
 * length and the image bytes. Inside the decoders a broken rule is thrown as DecodeFailure, and
 * the public functions turn it into a ProtocolError. Request headers are streamed so that just the
 * known fields are kept, while responses are parsed whole after a depth check. Reading and writing
 * loop over partial transfers and wait for readiness under one deadline.
 */
#include "OstrelOCRCore/WireProtocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "ostrel/JsonShape.h"

namespace OstrelOCRHelperSupport {

using FocusedWindowOCRService::NormalizedRect;
using FocusedWindowOCRService::RecognitionState;
using FocusedWindowOCRService::Recognizer;
using Json = nlohmann::ordered_json;

// The helper error kind wins over the errno. Either text gets the detail after a colon when there
// is one, as in "bad response: reply length 1".
std::string localizedDescription(const ProtocolError& error) {
  if (error.helperError) {
    std::string text;
    switch (*error.helperError) {
      case HelperError::invalidFrame: text = "invalid frame"; break;
      case HelperError::connectionClosed: text = "connection closed"; break;
      case HelperError::helperUnavailable: text = "helper unavailable"; break;
      case HelperError::badResponse: text = "bad response"; break;
    }
    if (!error.detail.empty()) text += ": " + error.detail;
    return text;
  }
  std::string text = std::strerror(error.posixError);
  if (!error.detail.empty()) text += ": " + error.detail;
  return text;
}

namespace {

ProtocolError helperError(HelperError kind, std::string detail = {}) {
  return ProtocolError{kind, 0, std::move(detail)};
}
// A zero code becomes EIO, so an error built here does not read as success.
ProtocolError posixError(int code) {
  return ProtocolError{std::nullopt, code ? code : EIO, {}};
}

// Thrown by the decoding helpers below and caught in decodeRequestHeader and decodeResponse, which
// choose the error kind.
struct DecodeFailure {
  std::string message;
};

// Typed member access with the decoding rules: a required member must be present and of its
// type; an optional one may be missing or null, but not of another type.
class Members {
 public:
  // Keeps a reference, so the JSON object must outlive this accessor and the pointers it returns.
  explicit Members(const nlohmann::json& object) : object_(object) {}

  // A null member counts as missing, which gives required and optional members the same treatment
  // of null.
  const nlohmann::json* find(const char* key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  const nlohmann::json& require(const char* key) const {
    if (const nlohmann::json* value = find(key)) return *value;
    throw DecodeFailure{std::string("missing ") + key};
  }

  // Accepts a float that holds a whole number, so 5.0 reads as 5 while 5.5 is refused.
  static std::int64_t integer(const nlohmann::json& value, const char* key) {
    if (value.is_number_integer()) {
      // The parser stores non-negative integers as unsigned; one above the signed maximum would
      // otherwise turn negative in the conversion.
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() >
              static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw DecodeFailure{std::string(key) + " out of range"};
      }
      return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
      double number = value.get<double>();
      // The bounds are -2^63, which fits, and 2^63, which does not: casting a value outside the
      // range is undefined. NaN fails the first comparison and the infinities fail the range.
      if (std::trunc(number) == number && number >= -9.2233720368547758e18 &&
          number < 9.2233720368547758e18) {
        return static_cast<std::int64_t>(number);
      }
    }
    throw DecodeFailure{std::string(key) + " is not an integer"};
  }
  static double number(const nlohmann::json& value, const char* key) {
    if (!value.is_number()) throw DecodeFailure{std::string(key) + " is not a number"};
    return value.get<double>();
  }
  static std::string string(const nlohmann::json& value, const char* key) {
    if (!value.is_string()) throw DecodeFailure{std::string(key) + " is not a string"};
    return value.get<std::string>();
  }
  static bool boolean(const nlohmann::json& value, const char* key) {
    if (!value.is_boolean()) throw DecodeFailure{std::string(key) + " is not a boolean"};
    return value.get<bool>();
  }

  std::optional<std::int64_t> optionalInteger(const char* key) const {
    const nlohmann::json* value = find(key);
    return value ? std::optional(integer(*value, key)) : std::nullopt;
  }
  std::optional<double> optionalNumber(const char* key) const {
    const nlohmann::json* value = find(key);
    return value ? std::optional(number(*value, key)) : std::nullopt;
  }
  std::optional<std::string> optionalString(const char* key) const {
    const nlohmann::json* value = find(key);
    return value ? std::optional(string(*value, key)) : std::nullopt;
  }
  std::optional<bool> optionalBoolean(const char* key) const {
    const nlohmann::json* value = find(key);
    return value ? std::optional(boolean(*value, key)) : std::nullopt;
  }

 private:
  const nlohmann::json& object_;
};

// Measures the nesting on the text itself, so input that is too deep is refused before a tree is
// built from it.
nlohmann::json parseObject(std::string_view text) {
  if (ostrel::jsonShape(text).depth > static_cast<std::size_t>(maxJSONDepth)) {
    throw DecodeFailure{"nested deeper than " + std::to_string(maxJSONDepth) + " levels"};
  }
  // The last argument turns the parser's exceptions off; malformed text comes back as a discarded
  // value instead.
  nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) throw DecodeFailure{"malformed JSON"};
  if (!parsed.is_object()) throw DecodeFailure{"not a JSON object"};
  return parsed;
}

// The members of a request header as a parser streams them: only the header's own fields
// at the top level are kept, everything else is passed over as it goes by, and nesting past
// maxJSONDepth ends the parse.
class HeaderMembers final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // A name's position here is also its index in the three arrays below. A new header field must be
  // added to this list, or decodeRequestHeader will not see it.
  static constexpr std::array<const char*, 7> names = {
      "v", "cmd", "timeoutMs", "pointPixelScale", "pngByteCount", "languages", "words"};
  // Each field as last seen (duplicates: the last one counts, as when parsing whole), and
  // whether it was an array or object, whose contents are never kept.
  std::array<nlohmann::json, names.size()> members;
  std::array<bool, names.size()> seen{};
  std::array<bool, names.size()> containers{};
  // Why the parse was stopped; empty as long as nothing was refused.
  std::optional<std::string> failure;

  // The callbacks return true to let the parser go on and false to end it.
  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
  bool string(string_t& value) override { return scalar(std::move(value)); }
  // JSON text has no binary values; the interface requires the override.
  bool binary(binary_t&) override { return scalar(nullptr); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  // Only keys of the header object itself choose a field. In {"cmd":{"v":1}} the inner "v" comes
  // at depth 2 and leaves the choice alone, and an unknown key at depth 1 resets it to -1 so its
  // value is passed over.
  bool key(string_t& name) override {
    if (depth_ == 1) {
      current_ = -1;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == names[i]) current_ = static_cast<int>(i);
      }
    }
    return true;
  }
  // Keeps a reason that was recorded earlier.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (!failure) failure = "malformed JSON";
    return false;
  }

 private:
  // Handles each non-container value: at depth 0 it is the whole document, which is refused; at
  // depth 1 it belongs to the current key; deeper down it is dropped.
  template <class T>
  bool scalar(T&& value) {
    if (depth_ == 0) return refuse("not a JSON object");
    if (depth_ == 1 && current_ >= 0) {
      const auto i = static_cast<std::size_t>(current_);
      members[i] = nlohmann::json(std::forward<T>(value));
      seen[i] = true;
      // Cleared because a repeated key may have held a container the first time.
      containers[i] = false;
    }
    return true;
  }
  // depth_ still counts the enclosing containers here, so 0 means the document's own outermost
  // value and 1 a member of the header.
  bool open(bool object) {
    if (depth_ == 0 && !object) return refuse("not a JSON object");
    if (depth_ == 1 && current_ >= 0) {
      const auto i = static_cast<std::size_t>(current_);
      // Drops the value of an earlier duplicate; the container flag now stands for this field.
      members[i] = nullptr;
      seen[i] = true;
      containers[i] = true;
    }
    // Exactly maxJSONDepth levels pass, the outer object included; one more ends the parse.
    if (++depth_ > static_cast<std::size_t>(maxJSONDepth)) {
      return refuse("nested deeper than " + std::to_string(maxJSONDepth) + " levels");
    }
    return true;
  }
  // The parser reports an end only for a container it has opened, so the count does not go below
  // zero.
  bool close() {
    --depth_;
    return true;
  }
  // Returns false so that a callback can record the reason and stop the parse in one statement.
  bool refuse(std::string why) {
    failure = std::move(why);
    return false;
  }

  // Number of containers open at the moment; 1 means directly inside the header object.
  std::size_t depth_ = 0;
  // Index into names of the latest top-level key, or -1 when that key is not one of them.
  int current_ = -1;
};

// All four numbers are required and other members are ignored, which lets decodeResponse pass a
// whole word object as well.
NormalizedRect decodeRect(const nlohmann::json& value) {
  if (!value.is_object()) throw DecodeFailure{"line rectangle is not an object"};
  Members members(value);
  return {Members::number(members.require("x"), "x"), Members::number(members.require("y"), "y"),
          Members::number(members.require("width"), "width"),
          Members::number(members.require("height"), "height")};
}

// JSON cannot express NaN or infinity, and the library would write them as null, so the encoders
// check first.
bool finite(const NormalizedRect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

// Most significant byte first: a length of 300 is written as 0, 0, 1, 44.
void appendLength(std::vector<std::uint8_t>& out, std::size_t length) {
  out.push_back(static_cast<std::uint8_t>(length >> 24));
  out.push_back(static_cast<std::uint8_t>(length >> 16));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
}

// The prefix holds 32 bits; a longer text is refused because its length would be cut off.
ProtocolResult<std::vector<std::uint8_t>> frameJSON(const std::string& json) {
  if (json.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(helperError(HelperError::invalidFrame, "frame too long"));
  }
  std::vector<std::uint8_t> frame;
  frame.reserve(json.size() + 4);
  appendLength(frame, json.size());
  frame.insert(frame.end(), json.begin(), json.end());
  return frame;
}

}  // namespace

// Unset optional fields are left out rather than written as null, and the ordered JSON type keeps
// the fields in the order they are added here.
ProtocolResult<std::string> encodeJSON(const RequestHeader& header) {
  if (header.pointPixelScale && !std::isfinite(*header.pointPixelScale)) {
    return std::unexpected(helperError(HelperError::invalidFrame, "pointPixelScale is not finite"));
  }
  Json json = Json::object();
  json["v"] = header.v;
  json["cmd"] = header.cmd;
  if (header.timeoutMs) json["timeoutMs"] = *header.timeoutMs;
  if (header.pointPixelScale) json["pointPixelScale"] = *header.pointPixelScale;
  if (header.pngByteCount) json["pngByteCount"] = *header.pngByteCount;
  if (header.languages) json["languages"] = *header.languages;
  if (header.words) json["words"] = *header.words;
  // dump() throws when a string, such as the command or the languages, is not valid UTF-8.
  try {
    return json.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(helperError(HelperError::invalidFrame, error.what()));
  }
}

// Follows the same rule for unset fields as the request. A single non-finite number fails the
// whole response, so no partly encoded text is returned.
ProtocolResult<std::string> encodeJSON(const Response& response) {
  Json json = Json::object();
  json["v"] = response.v;
  json["ok"] = response.ok;
  if (response.text) json["text"] = *response.text;
  if (response.lineRects) {
    Json rects = Json::array();
    for (const auto& rect : *response.lineRects) {
      if (!rect) {
        // A line without a rectangle still takes a place, so the entries after it keep their
        // index; decodeResponse turns the null back into an empty optional.
        rects.push_back(nullptr);
        continue;
      }
      if (!finite(*rect)) {
        return std::unexpected(
            helperError(HelperError::invalidFrame, "line rectangle is not finite"));
      }
      rects.push_back(
          Json{{"x", rect->x}, {"y", rect->y}, {"width", rect->width}, {"height", rect->height}});
    }
    json["lineRects"] = std::move(rects);
  }
  if (response.recognizer) json["recognizer"] = std::string(toString(*response.recognizer));
  if (response.accurateAttempts) json["accurateAttempts"] = *response.accurateAttempts;
  if (response.errorDomain) json["errorDomain"] = *response.errorDomain;
  if (response.errorCode) json["errorCode"] = *response.errorCode;
  if (response.ready) json["ready"] = *response.ready;
  if (response.state) json["state"] = std::string(toString(*response.state));
  if (response.error) json["error"] = *response.error;
  if (response.lineWords) {
    Json lines = Json::array();
    for (const auto& words : *response.lineWords) {
      // A line without words is written as an empty array, which keeps the positions of the lines.
      Json line = Json::array();
      for (const auto& word : words) {
        const NormalizedRect& box = word.boundingBox;
        if (!finite(box) || (word.confidence && !std::isfinite(*word.confidence))) {
          return std::unexpected(helperError(HelperError::invalidFrame, "word is not finite"));
        }
        Json object{{"text", word.text},
                    {"x", box.x},
                    {"y", box.y},
                    {"width", box.width},
                    {"height", box.height}};
        // Left out when unknown, matching the optional read in decodeResponse.
        if (word.confidence) object["confidence"] = *word.confidence;
        line.push_back(std::move(object));
      }
      lines.push_back(std::move(line));
    }
    json["lineWords"] = std::move(lines);
  }
  try {
    return json.dump();
  } catch (const nlohmann::json::exception& error) {
    // Text that is not valid UTF-8 cannot be written as JSON.
    return std::unexpected(helperError(HelperError::invalidFrame, error.what()));
  }
}

// Works in two passes: the streaming parser collects the known fields, then a small object built
// from them goes through the same typed accessors as a response. Unknown fields are ignored, and
// failures are reported as an invalid frame.
ProtocolResult<RequestHeader> decodeRequestHeader(std::string_view text) {
  try {
    HeaderMembers parsed;
    const bool complete = nlohmann::json::sax_parse(text.begin(), text.end(), &parsed);
    // The parser reports both malformed text and a refusal by a callback as incomplete; the
    // recorded reason tells them apart.
    if (!complete || parsed.failure) {
      throw DecodeFailure{parsed.failure.value_or("malformed JSON")};
    }
    // The top level was an object: its own fields follow the usual decoding rules.
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t i = 0; i < HeaderMembers::names.size(); ++i) {
      // A field that never appeared stays out, while one given as null goes in as null; the
      // accessors treat both as missing.
      if (!parsed.seen[i]) continue;
      // A container where a scalar belongs is a wrong type: an empty array says so.
      object[HeaderMembers::names[i]] =
          parsed.containers[i] ? nlohmann::json::array() : std::move(parsed.members[i]);
    }
    Members members(object);
    RequestHeader header;
    header.v = Members::integer(members.require("v"), "v");
    header.cmd = Members::string(members.require("cmd"), "cmd");
    header.timeoutMs = members.optionalInteger("timeoutMs");
    header.pointPixelScale = members.optionalNumber("pointPixelScale");
    header.pngByteCount = members.optionalInteger("pngByteCount");
    header.languages = members.optionalString("languages");
    header.words = members.optionalBoolean("words");
    return header;
  } catch (const DecodeFailure& failure) {
    return std::unexpected(helperError(HelperError::invalidFrame, "header: " + failure.message));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(helperError(HelperError::invalidFrame, error.what()));
  }
}

// Unknown members are ignored, but a known one of the wrong type fails the whole reply. Failures
// are reported as a bad response, in contrast to the request side.
ProtocolResult<Response> decodeResponse(std::string_view text) {
  try {
    // Must stay alive until the end of the block, as the accessors and the pointers from find()
    // refer into it.
    nlohmann::json object = parseObject(text);
    Members members(object);
    Response response;
    response.v = Members::integer(members.require("v"), "v");
    response.ok = Members::boolean(members.require("ok"), "ok");
    response.text = members.optionalString("text");
    if (const nlohmann::json* rects = members.find("lineRects")) {
      if (!rects->is_array()) throw DecodeFailure{"lineRects is not an array"};
      std::vector<std::optional<NormalizedRect>> decoded;
      for (const auto& rect : *rects) {
        decoded.push_back(rect.is_null() ? std::nullopt : std::optional(decodeRect(rect)));
      }
      response.lineRects = std::move(decoded);
    }
    if (auto raw = members.optionalString("recognizer")) {
      response.recognizer = ostrel::fromString<Recognizer>(*raw);
      // A name that does not map to an enum value fails the reply instead of being dropped; state
      // below is treated alike.
      if (!response.recognizer) throw DecodeFailure{"unknown recognizer " + *raw};
    }
    response.accurateAttempts = members.optionalInteger("accurateAttempts");
    response.errorDomain = members.optionalString("errorDomain");
    response.errorCode = members.optionalInteger("errorCode");
    response.ready = members.optionalBoolean("ready");
    if (auto raw = members.optionalString("state")) {
      response.state = ostrel::fromString<RecognitionState>(*raw);
      if (!response.state) throw DecodeFailure{"unknown state " + *raw};
    }
    response.error = members.optionalString("error");
    if (const nlohmann::json* lines = members.find("lineWords")) {
      if (!lines->is_array()) throw DecodeFailure{"lineWords is not an array"};
      std::vector<std::vector<FocusedWindowOCRService::RecognizedWord>> decoded;
      for (const auto& line : *lines) {
        if (!line.is_array()) throw DecodeFailure{"a line's words are not an array"};
        // Added before its words are read, so an empty line still has an entry.
        auto& words = decoded.emplace_back();
        for (const auto& word : line) {
          if (!word.is_object()) throw DecodeFailure{"a word is not an object"};
          Members fields(word);
          // The box lies flat in the word object beside its text, so the same object is read as a
          // rectangle.
          words.push_back({decodeRect(word), Members::string(fields.require("text"), "text"),
                           fields.optionalNumber("confidence")});
        }
      }
      response.lineWords = std::move(decoded);
    }
    return response;
  } catch (const DecodeFailure& failure) {
    return std::unexpected(helperError(HelperError::badResponse, failure.message));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(helperError(HelperError::badResponse, error.what()));
  }
}

// Puts both parts into one buffer: 40 bytes of JSON and a 1000-byte image make 4 + 40 + 4 + 1000 =
// 1048 bytes. Without an image the frame ends after the JSON. The header's pngByteCount is the
// caller's to fill in; recognizeWithHelper takes it from the same span.
ProtocolResult<std::vector<std::uint8_t>> encodeFrame(
    const RequestHeader& header, std::optional<std::span<const std::uint8_t>> png) {
  auto json = encodeJSON(header);
  if (!json) return std::unexpected(json.error());
  auto frame = frameJSON(*json);
  if (!frame || !png) return frame;
  if (png->size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(helperError(HelperError::invalidFrame, "image too long"));
  }
  // Reserves for the length and image together, so appending them does not reallocate again.
  frame->reserve(frame->size() + 4 + png->size());
  appendLength(*frame, png->size());
  frame->insert(frame->end(), png->begin(), png->end());
  return frame;
}

// A response has no image part, so its frame is a single length and the JSON.
ProtocolResult<std::vector<std::uint8_t>> encodeResponse(const Response& response) {
  auto json = encodeJSON(response);
  if (!json) return std::unexpected(json.error());
  return frameJSON(*json);
}

namespace {

// Waits until `fd` is ready for `events` or `deadline` comes: 0, ETIMEDOUT, or poll's errno.
// Without a deadline it returns at once and the following call blocks instead.
int waitReady(int fd, short events, const IoDeadline& deadline) {
  if (!deadline) return 0;
  for (;;) {
    // Computed anew on each pass, so an interrupted or shortened poll does not extend the total
    // wait. Rounding up turns 0.4 ms into 1 ms, where rounding down would report a timeout early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - ostrel::BootClock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd entry{fd, events, 0};
    // Waiting at most a minute at a time keeps the count within an int; a longer deadline takes
    // several passes.
    const int ready =
        ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready > 0) return 0;  // readable, writable, closed or failed: the next call tells
    // An interruption or an elapsed slice goes round again, and the check at the top decides
    // whether time is up.
    if (ready < 0 && errno != EINTR) return errno;
  }
}

// Carries no helper error kind, just ETIMEDOUT, which is how exchange() recognises a timeout.
ProtocolError timedOut() {
  return ProtocolError{std::nullopt, ETIMEDOUT, {}};
}

}  // namespace

// Returns exactly `count` bytes or an error; bytes already read are dropped on failure. A count of
// zero gives an empty buffer without touching the descriptor.
ProtocolResult<std::vector<std::uint8_t>> readExact(int fd, std::int64_t count,
                                                    IoDeadline deadline) {
  if (count < 0) return std::unexpected(helperError(HelperError::invalidFrame, "negative count"));
  const auto wanted = static_cast<std::size_t>(count);
  // The buffer grows with the bytes that arrive, doubling up to the announced count, so a
  // peer that announces much and sends little costs what it sent, not what it announced.
  constexpr std::size_t firstCapacity = 64 * 1024;
  std::vector<std::uint8_t> buffer;
  std::size_t filled = 0;
  while (filled < wanted) {
    if (filled == buffer.size()) {
      // For 200000 bytes the buffer grows to 65536, then 131072, then 200000, each time only once
      // it is full.
      buffer.resize(std::min(wanted, std::max(firstCapacity, buffer.size() * 2)));
    }
    if (const int waited = waitReady(fd, POLLIN, deadline); waited != 0) {
      return std::unexpected(waited == ETIMEDOUT ? timedOut() : posixError(waited));
    }
    ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      // Readiness can be gone by the time of the read, so with a deadline EAGAIN goes back to
      // waiting. Without one nothing would wait, and the loop would spin, so it is returned as an
      // error.
      if (errno == EINTR || (errno == EAGAIN && deadline)) continue;
      return std::unexpected(posixError(errno));
    }
    // The peer closed before the full count arrived, even if some bytes did.
    if (got == 0) return std::unexpected(helperError(HelperError::connectionClosed));
    filled += static_cast<std::size_t>(got);
  }
  // The size never exceeds `wanted` and the loop ends with that many bytes filled, so no unused
  // tail remains.
  return buffer;
}

// Reverses appendLength: 0, 0, 1, 44 gives 300. The signed 64-bit result holds the full unsigned
// range, so lengths from 2^31 up stay positive.
ProtocolResult<std::int64_t> readUInt32(int fd, IoDeadline deadline) {
  auto bytes = readExact(fd, 4, deadline);
  if (!bytes) return std::unexpected(bytes.error());
  const auto& b = *bytes;
  // Each byte is widened to unsigned first, as a plain byte would become an int and a shift by 24
  // could reach its sign bit.
  return static_cast<std::int64_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                   (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
}

// Returns success only once all bytes have been accepted by the descriptor; after an error, part
// of them may already be on their way.
ProtocolResult<void> writeAll(int fd, std::span<const std::uint8_t> bytes, IoDeadline deadline) {
  struct stat info {};
  // send() works on sockets only, so other descriptors, such as pipes, and those fstat fails on go
  // through write().
  const bool isSocket = ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  // With a deadline a socket is written without blocking, in what it takes at each turn.
  const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (const int waited = waitReady(fd, POLLOUT, deadline); waited != 0) {
      return std::unexpected(waited == ETIMEDOUT ? timedOut() : posixError(waited));
    }
    ssize_t put = isSocket ? ::send(fd, bytes.data() + written, bytes.size() - written, flags)
                           : ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      // A full socket buffer sends the loop back to waitReady, which enforces the deadline.
      if (errno == EINTR || (errno == EAGAIN && deadline)) continue;
      return std::unexpected(posixError(errno));
    }
    // A call may take only part of the bytes; the next turn continues after them.
    written += static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace OstrelOCRHelperSupport
