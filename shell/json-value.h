#pragma once

#include <memory>

#include <json-c/json.h>

namespace app {

// Owns one reference to a json-c value and gives it back when it goes.
struct JsonRelease {
    void operator()(json_object* object) const { json_object_put(object); }
};
using Json = std::unique_ptr<json_object, JsonRelease>;

}  // namespace app
