#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace vtest {

namespace {

// How long the server waits for a client to come, to send its request or to go away.
constexpr int kWaitMs = 20000;
// The longest request head the server reads.
constexpr size_t kMaxRequest = 64 * 1024;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Context = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Session = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;

bool AddExtension(X509* issuer, X509* subject, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(subject, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for the key with the common name, valid from an hour ago for a day; issuer and
// signing key are filled in by the caller.
Certificate NewCertificate(EVP_PKEY* key, const char* commonName, long serial) {
  Certificate cert(X509_new());
  if (!cert || X509_set_version(cert.get(), 2) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600) == nullptr ||
      X509_set_pubkey(cert.get(), key) != 1)
    return nullptr;
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                 0) != 1)
    return nullptr;
  return cert;
}

std::string Pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return std::string();
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string Pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return std::string();
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// A TLS server context with the certificate and key of the PEM texts.
Context ServerContext(const TestCertificates& certificates) {
  Context ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) return nullptr;
  Bio certBio(BIO_new_mem_buf(certificates.serverPem.data(),
                              static_cast<int>(certificates.serverPem.size())));
  Bio keyBio(BIO_new_mem_buf(certificates.serverKeyPem.data(),
                             static_cast<int>(certificates.serverKeyPem.size())));
  if (!certBio || !keyBio) return nullptr;
  Certificate cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1)
    return nullptr;
  return ctx;
}

// Waits until the socket can be read (or is closed by its peer); false after the bounded wait.
bool WaitReadable(int socket, int ms) {
  pollfd waiting{socket, POLLIN, 0};
  return poll(&waiting, 1, ms) == 1;
}

// A loopback socket listening with the backlog; its port into *port. -1 on failure.
int Listen(int backlog, int* port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    close(s);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return s;
}

// The connection as the server talks over it: plain, or TLS once the handshake is done.
class Connection {
 public:
  Connection(int socket, SSL* ssl) : m_socket(socket), m_ssl(ssl) {}
  long Receive(char* buffer, size_t size) {
    if (m_ssl) return SSL_read(m_ssl, buffer, static_cast<int>(size));
    return recv(m_socket, buffer, size, 0);
  }
  bool Send(const char* data, size_t size) {
    if (m_ssl) return SSL_write(m_ssl, data, static_cast<int>(size)) == static_cast<int>(size);
    return send(m_socket, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }

 private:
  int m_socket;
  SSL* m_ssl;
};

}  // namespace

TestCertificates MakeTestCertificates(const std::string& subjectAltNames) {
  Key caKey(EVP_EC_gen("P-256"));
  Key serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) return {};
  Certificate ca = NewCertificate(caKey.get(), "Vorpa test authority", 1);
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
    return {};
  Certificate server = NewCertificate(serverKey.get(), "Vorpa test server", 2);
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
      !AddExtension(ca.get(), server.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(ca.get(), server.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(ca.get(), server.get(), NID_authority_key_identifier, "keyid:always") ||
      !AddExtension(ca.get(), server.get(), NID_subject_alt_name, subjectAltNames.c_str()) ||
      X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0)
    return {};
  return TestCertificates{Pem(ca.get()), Pem(server.get()), Pem(serverKey.get())};
}

std::string HttpResponse(const std::string& status, const std::string& body,
                         const std::string& extraHeaders) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extraHeaders + "Connection: close\r\n\r\n" + body;
}

// ------------------------------------------------------------------------------------------------
// LoopbackServer

LoopbackServer::LoopbackServer(Options options) : m_options(std::move(options)) {
  // A client that goes away while the server writes must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  m_socket = Listen(1, &m_port);
  if (m_socket >= 0) m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  if (m_thread.joinable()) m_thread.join();
  if (m_socket >= 0) close(m_socket);
}

std::string LoopbackServer::Address() const {
  if (m_socket < 0) return std::string();
  return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string LoopbackServer::Request() const {
  std::lock_guard lock(m_mutex);
  return m_request;
}

void LoopbackServer::Serve() {
  if (!WaitReadable(m_socket, kWaitMs)) return;  // the client never came
  const int client = accept(m_socket, nullptr, nullptr);
  if (client < 0) return;
  // Every read of the conversation waits a bounded time.
  timeval limit{kWaitMs / 1000, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  Converse(client);
  close(client);
}

void LoopbackServer::Converse(int client) {
  Context ctx;
  Session ssl;
  if (m_options.tls) {
    ctx = ServerContext(*m_options.tls);
    if (ctx) ssl.reset(SSL_new(ctx.get()));
    // A client that refuses the certificate ends the handshake: nothing more to do.
    if (!ssl || SSL_set_fd(ssl.get(), client) != 1 || SSL_accept(ssl.get()) != 1) {
      ERR_clear_error();
      return;
    }
  }
  Connection connection(client, ssl.get());
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
    const long n = connection.Receive(buffer, sizeof(buffer));
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(m_mutex);
    m_request = request;
  }
  const std::string& response = m_options.response;
  switch (m_options.manner) {
    case Manner::Answer: connection.Send(response.data(), response.size()); break;
    case Manner::Silent:
      // Until the client closes its end (a read then sees the end) or the wait ends.
      if (WaitReadable(client, kWaitMs)) connection.Receive(buffer, sizeof(buffer));
      break;
    case Manner::Trickle: {
      // The head at once, then the body byte by byte.
      const size_t head = response.find("\r\n\r\n");
      const size_t start = head == std::string::npos ? 0 : head + 4;
      if (!connection.Send(response.data(), start)) break;
      for (size_t i = start; i < response.size(); ++i) {
        if (!connection.Send(response.data() + i, 1)) break;  // the client gave up
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.pauseMs));
      }
      break;
    }
  }
  if (ssl) SSL_shutdown(ssl.get());
}

// ------------------------------------------------------------------------------------------------
// UnansweredPort

UnansweredPort::UnansweredPort() {
  // A backlog of none is full with one connection that is never accepted: the host then drops
  // every further connection request, and the client's connect waits.
  m_socket = Listen(0, &m_port);
  if (m_socket < 0) return;
  m_filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  if (m_filler < 0 || connect(m_filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(m_socket);
    m_socket = -1;
  }
}

UnansweredPort::~UnansweredPort() {
  if (m_filler >= 0) close(m_filler);
  if (m_socket >= 0) close(m_socket);
}

std::string UnansweredPort::Address() const {
  if (m_socket < 0) return std::string();
  return "http://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace vtest
