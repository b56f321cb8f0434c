// Signature Version 4: the published examples, and requests of every shape
// signed by botocore, an independent implementation, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/web/s3_backend.h"
#include "foundation/json.h"

namespace tarn {
namespace {

constexpr const char* kExampleAccess = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kExampleSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr const char* kExampleDate = "20130524T000000Z";
constexpr const char* kExampleHost = "examplebucket.s3.amazonaws.com";
constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Run from the source folder of this test.
constexpr const char* kBotocoreSigner = "../../testing/s3/sigv4_botocore.py";

SigV4Request Example(const std::string& method, const std::string& path, S3Pairs query, S3Pairs headers,
                     const std::string& payloadHash) {
  SigV4Request r;
  r.method = method;
  r.path = path;
  r.query = std::move(query);
  r.headers = std::move(headers);
  r.headers.emplace_back("host", kExampleHost);
  r.headers.emplace_back("x-amz-content-sha256", payloadHash);
  r.headers.emplace_back("x-amz-date", kExampleDate);
  r.payloadHash = payloadHash;
  r.amzDate = kExampleDate;
  r.region = "us-east-1";
  r.accessKey = kExampleAccess;
  r.secretKey = kExampleSecret;
  return r;
}

TEST(S3Signing, PublishedExamples) {
  struct Case {
    const char* what;
    SigV4Request request;
    const char* signature;
  } cases[] = {
      {"GET object with a range", Example("GET", "/test.txt", {}, {{"Range", "bytes=0-9"}}, kEmptyHash),
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT object",
       Example("PUT", "/test%24file.text", {},
               {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
               "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072"),
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET bucket lifecycle", Example("GET", "/", {{"lifecycle", ""}}, {}, kEmptyHash),
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET bucket listing", Example("GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, {}, kEmptyHash),
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(S3Backend::sign(c.request).signature, c.signature);
  }

  SigV4Result get = S3Backend::sign(cases[0].request);
  EXPECT_EQ(get.canonicalRequest,
            "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
            "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
            "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(get.stringToSign,
            "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
            "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
  EXPECT_EQ(get.authorization,
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(S3Signing, HeaderValuesCollapseBlanksButKeepTabs) {
  SigV4Request r =
      Example("GET", "/k", {}, {{"X-Amz-Meta-A", "  two   words  "}, {"x-amz-meta-b", "a\tb"}}, kEmptyHash);
  SigV4Result s = S3Backend::sign(r);
  EXPECT_NE(s.canonicalRequest.find("\nx-amz-meta-a:two words\n"), std::string::npos) << s.canonicalRequest;
  EXPECT_NE(s.canonicalRequest.find("\nx-amz-meta-b:a\tb\n"), std::string::npos) << s.canonicalRequest;
  EXPECT_EQ(s.signedHeaders, "host;x-amz-content-sha256;x-amz-date;x-amz-meta-a;x-amz-meta-b");
}

// One request as the request engine builds it: the path from bucket and key.
struct Shape {
  std::string method, bucket, key;
  S3Pairs query, headers;
  std::string region = "us-east-1", accessKey = "test:tester", secretKey = "testing";
};

SigV4Request Build(const Shape& s, const std::string& host) {
  SigV4Request r;
  r.method = s.method;
  r.path = "/" + (s.bucket.empty() ? "" : S3UriEncode(s.bucket, false) + "/") + S3UriEncode(s.key, false);
  r.query = s.query;
  r.headers = s.headers;
  r.headers.emplace_back("host", host);
  r.headers.emplace_back("x-amz-date", kExampleDate);
  r.headers.emplace_back("x-amz-content-sha256", kEmptyHash);
  r.payloadHash = kEmptyHash;
  r.amzDate = kExampleDate;
  r.region = s.region;
  r.accessKey = s.accessKey;
  r.secretKey = s.secretKey;
  return r;
}

vx::json::Value Pairs(const S3Pairs& pairs) {
  vx::json::Value list = vx::json::Value::array();
  for (const auto& [k, v] : pairs) {
    vx::json::Value pair = vx::json::Value::array();
    pair.append(vx::json::Value(k));
    pair.append(vx::json::Value(v));
    list.append(std::move(pair));
  }
  return list;
}

TEST(S3Signing, AgreesWithBotocore) {
  const std::string host = "127.0.0.1:8080";
  const std::vector<Shape> shapes = {
      {"GET", "bucket", "plain.txt", {}, {}},
      {"PUT", "bucket", "dir/a b+c~d_e.f-g", {}, {{"x-amz-meta-x", "  v  w  "}}},
      {"GET", "bucket", "caf\xC3\xA9/\xE2\x82\xAC 100%", {}, {}},
      {"GET", "bucket", "x/./y/../z//w", {}, {}},
      {"DELETE", "bucket", "q?r#s&t=u;v,w:x@y$z!", {}, {}},
      {"GET",
       "bucket",
       "",
       {{"list-type", "2"},
        {"prefix", "a/b c+d"},
        {"continuation-token", ""},
        {"delimiter", "/"},
        {"encoding-type", "url"},
        {"max-keys", "1000"}},
       {}},
      {"POST", "bucket", "big", {{"uploads", ""}}, {}},
      {"PUT", "bucket", "big", {{"partNumber", "10"}, {"uploadId", "2~a/b+c=="}, {"partNumber", "9"}}, {}},
      {"PUT", "bucket", "dst", {}, {{"X-Amz-Copy-Source", "/bucket/s%20rc"}}, "eu-central-1"},
      {"GET", "", "virtual/key", {}, {}, "ap-southeast-2", "AKID", "s/e+c=r t"},
      {"HEAD", "b.with.dots", "k", {}, {{"x-amz-meta-empty", ""}}},
  };

  vx::json::Value input = vx::json::Value::array();
  for (const Shape& s : shapes) {
    SigV4Request r = Build(s, host);
    vx::json::Value item = vx::json::Value::object();
    item.set("method", vx::json::Value(s.method));
    item.set("host", vx::json::Value(host));
    item.set("bucket", vx::json::Value(s.bucket));
    item.set("key", vx::json::Value(s.key));
    item.set("query", Pairs(s.query));
    S3Pairs headers = s.headers;
    headers.emplace_back("x-amz-date", kExampleDate);
    item.set("headers", Pairs(headers));
    item.set("payloadHash", vx::json::Value(kEmptyHash));
    item.set("amzDate", vx::json::Value(kExampleDate));
    item.set("region", vx::json::Value(s.region));
    item.set("accessKey", vx::json::Value(s.accessKey));
    item.set("secretKey", vx::json::Value(s.secretKey));
    input.append(std::move(item));
  }
  const auto dir = std::filesystem::temp_directory_path();
  const std::string in = (dir / ("sigv4-in-" + std::to_string(::getpid()))).string();
  const std::string out = (dir / ("sigv4-out-" + std::to_string(::getpid()))).string();
  std::ofstream(in) << input.dump(-1);
  const std::string command = std::string("python3 ") + kBotocoreSigner + " < " + in + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  vx::json::Value answers;
  ASSERT_TRUE(vx::json::Parse(text.str(), answers)) << text.str();
  ASSERT_EQ(answers.size(), shapes.size()) << text.str();

  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i].method + " " + shapes[i].key);
    SigV4Result ours = S3Backend::sign(Build(shapes[i], host));
    EXPECT_EQ(ours.canonicalRequest, answers.at(i)["canonicalRequest"].asString());
    EXPECT_EQ(ours.stringToSign, answers.at(i)["stringToSign"].asString());
    EXPECT_EQ(ours.signature, answers.at(i)["signature"].asString());
    EXPECT_EQ(ours.authorization, answers.at(i)["authorization"].asString());
  }
}

}  // namespace
}  // namespace tarn
