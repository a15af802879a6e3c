// A small web server on the loopback interface (127.0.0.1) for the tests of the update check. It
// serves on a thread of its own, over plain HTTP or over TLS with a certificate made for it, and
// answers in one of a few manners: with a fixed response, not at all, or a byte at a time. A port
// whose connections never complete stands for a server that cannot be reached. Every wait is
// bounded, so a client that misbehaves cannot hang a test for long.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace vtest {

// A certificate authority and a server certificate signed by it, made in memory (PEM texts).
struct TestCertificates {
  std::string caPem;         // the authority's certificate: the file a client trusts
  std::string serverPem;     // the server's certificate
  std::string serverKeyPem;  // the server's private key
};

// A fresh authority and a server certificate for the subject alternative names, written as OpenSSL
// writes them ("IP:127.0.0.1", "DNS:localhost, IP:127.0.0.1"). Empty texts when OpenSSL fails.
TestCertificates MakeTestCertificates(const std::string& subjectAltNames);

// An HTTP/1.1 response with the status line's text ("200 OK"), the body and its length, and the
// extra header lines (each ending in "\r\n").
std::string HttpResponse(const std::string& status, const std::string& body,
                         const std::string& extraHeaders = "");

class LoopbackServer {
 public:
  enum class Manner {
    Answer,   // reads the request, sends the response and closes
    Silent,   // reads the request and sends nothing until the client goes away
    Trickle,  // reads the request, sends the response's head and then its body a byte per pause
  };
  struct Options {
    Manner manner = Manner::Answer;
    std::string response;
    int pauseMs = 10;                       // between two bytes of a trickle
    const TestCertificates* tls = nullptr;  // serves TLS with its server certificate when set
  };

  explicit LoopbackServer(Options options);
  // Waits for the serving thread (which gives up on its own after its bounded waits).
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>" or "https://..." with TLS; empty when the server could not start.
  std::string Address() const;
  // The request's head as it arrived (empty until then).
  std::string Request() const;

 private:
  void Serve();
  void Converse(int client);

  Options m_options;
  int m_socket = -1;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::string m_request;
  std::thread m_thread;
};

// A loopback port that accepts no connection: its listening queue is full, so a client's connect
// waits without an answer until the client gives up.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  std::string Address() const;  // "http://127.0.0.1:<port>"; empty when it could not be set up

 private:
  int m_socket = -1;
  int m_filler = -1;
  int m_port = 0;
};

}  // namespace vtest
