#include "request_handler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tavro::service {
namespace {

// Answers "<code>:<text>" so that a test sees which language reached the corrector.
class TaggingCorrector : public TextCorrector {
 public:
  std::string correct(Language language, std::string_view text, WorkDeadline) const override {
    return std::string(language_code(language)) + ":" + std::string(text);
  }
};

TEST(RequestHandler, AnswersTheCorrectedText) {
  const TaggingCorrector corrector;
  const Reply r =
      route_request("POST", "/correct", R"({"language":"da","text":"hej\nmed ø"})", corrector);
  EXPECT_EQ(r.status, 200U);
  EXPECT_EQ(nlohmann::json::parse(r.body), (nlohmann::json{{"correctedText", "da:hej\nmed ø"}}));
  const Reply extra =
      route_request("POST", "/correct", R"({"text":"x","language":"en","more":1})", corrector);
  EXPECT_EQ(extra.status, 200U);
  EXPECT_EQ(nlohmann::json::parse(extra.body)["correctedText"], "en:x");
}

TEST(RequestHandler, RefusesBadInputWithAClearJsonError) {
  const TaggingCorrector corrector;
  struct Case {
    std::string body;
    unsigned status;
    std::string error_part;
  };
  const std::string long_text(kMaxTextCharacters + 1, 'a');
  std::string long_multibyte;
  for (std::size_t i = 0; i < kMaxTextCharacters; ++i) long_multibyte += "ø";
  const Case cases[] = {
      {"", 400, "not valid JSON"},
      {"{bad", 400, "not valid JSON"},
      {R"({"language":"da","text":"x"} trailing)", 400, "not valid JSON"},
      {"[1,2]", 400, "JSON object"},
      {R"("text")", 400, "JSON object"},
      {R"({"text":"x"})", 400, "\"language\" is missing"},
      {R"({"language":"da"})", 400, "\"text\" is missing"},
      {R"({"language":1,"text":"x"})", 400, "\"language\" must be a string"},
      {R"({"language":"da","text":null})", 400, "\"text\" must be a string"},
      {R"({"language":"da","text":["x"]})", 400, "\"text\" must be a string"},
      {R"({"language":"de","text":"x"})", 422, "\"da\" or \"en\""},
      {R"({"language":"DA","text":"x"})", 422, "\"da\" or \"en\""},
      {"{\"language\":\"da\",\"text\":\"\xC3\"}", 400, "not valid JSON"},
      {R"({"language":"en","text":")" + long_text + "\"}", 413, "10000 characters"},
      {std::string(kMaxBodyBytes + 1, ' '), 413, "64 KiB"},
  };
  for (const Case& c : cases) {
    const Reply r = route_request("POST", "/correct", c.body, corrector);
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 60);
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_NE(body.value("error", "").find(c.error_part), std::string::npos) << r.body;
  }
  // The limit counts characters, not bytes: 10000 two-byte letters are accepted.
  const Reply at_limit = route_request(
      "POST", "/correct", R"({"language":"da","text":")" + long_multibyte + "\"}", corrector);
  EXPECT_EQ(at_limit.status, 200U);
}

TEST(RequestHandler, RoutesByMethodAndPath) {
  const TaggingCorrector corrector;
  struct Case {
    const char* method;
    const char* target;
    unsigned status;
  };
  const Case cases[] = {
      {"GET", "/healthz", 200},  {"HEAD", "/healthz", 200},
      {"GET", "/correct", 405},  {"PUT", "/correct", 405},
      {"GET", "/", 404},         {"POST", "/correct/x", 404},
      {"POST", "/healthz", 405}, {"POST", "/correct?x=1", 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        route_request(c.method, c.target, R"({"language":"en","text":"x"})", corrector).status,
        c.status)
        << c.method << " " << c.target;
  }
  EXPECT_TRUE(route_request("GET", "/correct", "", corrector).allow_post_only);
}

}  // namespace
}  // namespace tavro::service
