/*
 * Pins down how RemoteError turns the outcome of a libcurl request into the ERemote the worker
 * receives. Two tests are tables: for each row the loop fills a TCurlFailure with the curl result,
 * the error buffer and the last server reply, passes it on with the protocol family, and compares
 * kind, text, reply code and curl code. The first table leaves WriteRefused at its default, the
 * second sets it, and the same curl result then ends in another kind. The last test builds ERemote
 * objects by hand to check how IsClearDataFallback recognises a reply.
 */
#include "remote/remoteerrors.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {} // namespace

// Every row of the mapping: the library's result in a family, what the request left behind, and
// the kind and text the worker receives.
TEST(RemoteErrors, TableOfResults) {
    using K = TRemoteFailureKind;
    // The family is an input of its own because one curl result can mean different things:
    // CURLE_PEER_FAILED_VERIFICATION is a rejected certificate for FTP and a rejected host key for
    // SFTP.
    const auto ftp = TCurlFamily::Ftp;
    const auto sftp = TCurlFamily::Sftp;
    struct Row {
        CURLcode Code;
        TCurlFamily Family;
        // Empty when the library left no description. Where the expected text needs one, it then
        // comes from curl_easy_strerror, so those rows depend on the exact wording of the linked
        // libcurl.
        const char* Buffer;
        // Zero stands for no reply, as in all the SFTP rows.
        int Reply;
        const char* ReplyText;
        K Kind;
        const char* Text;
        // Not always equal to Reply: a reply of 226 goes in and 0 is expected, since a success
        // code says nothing about the error.
        int ReplyCode;
    };
    // For protocol errors a refusing reply wins over the buffer: "QUOT command failed with 550"
    // gives way to "Permission denied.". Without such a reply the buffer is the text, as in "weird
    // PASV". The two CURLE_SSH rows differ in the buffer alone, so its wording decides between
    // NoCommonAlgorithm and Closed. An abort drops the buffer altogether and reads the same in
    // both families.
    const Row rows[] = {
        // Refused FTP commands read as the server's words, with its code.
        {CURLE_QUOTE_ERROR, ftp, "QUOT command failed with 550", 550, "Permission denied.",
         K::Protocol, "Permission denied.", 550},
        {CURLE_REMOTE_ACCESS_DENIED, ftp, "Server denied you to change to the given directory", 550,
         "Failed to change directory.", K::Protocol, "Failed to change directory.", 550},
        {CURLE_REMOTE_FILE_NOT_FOUND, ftp, "", 550, "No such file.", K::Protocol, "No such file.",
         550},
        {CURLE_FTP_COULDNT_RETR_FILE, ftp, "", 550, "Failed to open file.", K::Protocol,
         "Failed to open file.", 550},
        {CURLE_UPLOAD_FAILED, ftp, "", 553, "Could not create file.", K::Protocol,
         "Could not create file.", 553},
        {CURLE_FTP_COULDNT_SET_TYPE, ftp, "", 504, "Bad TYPE.", K::Protocol, "Bad TYPE.", 504},
        {CURLE_BAD_DOWNLOAD_RESUME, ftp, "Offset is beyond the file", 0, "", K::Protocol,
         "Offset is beyond the file", 0},
        {CURLE_FTP_WEIRD_PASV_REPLY, ftp, "weird PASV", 0, "", K::Protocol, "weird PASV", 0},
        {CURLE_FTP_PORT_FAILED, ftp, "", 500, "PORT refused.", K::Protocol, "PORT refused.", 500},
        // The "fallback" reply of a server that wants a clear data channel keeps its text.
        {CURLE_FTP_COULDNT_RETR_FILE, ftp, "", 522, "Fallback to [C]lear data channel", K::Protocol,
         "Fallback to [C]lear data channel", 522},
        // A successful last reply is no reply text for an error.
        {CURLE_UPLOAD_FAILED, ftp, "Failed FTP upload", 226, "Done.", K::Protocol,
         "Failed FTP upload", 0},
        {CURLE_LOGIN_DENIED, ftp, "Access denied: 530", 530, "Login incorrect.", K::LoginDenied,
         "Login incorrect.", 530},
        // A lost, closed or unreachable connection says what happened, the library's own
        // description (its buffer, else its text for the result) following as the detail.
        {CURLE_GOT_NOTHING, ftp, "Server returned nothing", 0, "", K::Closed,
         "The server closed the connection without answering. Details: Server returned nothing", 0},
        {CURLE_SEND_ERROR, ftp, "Send failure: Connection reset by peer", 0, "", K::SocketDropped,
         "The connection to the server was lost while sending to it. Details: Send failure: "
         "Connection reset by peer",
         0},
        {CURLE_RECV_ERROR, ftp, "response reading failed (errno: 115)", 0, "", K::SocketDropped,
         "The connection to the server was lost while waiting for its answer. Details: response "
         "reading failed (errno: 115)",
         0},
        {CURLE_RECV_ERROR, ftp, "", 0, "", K::SocketDropped,
         "The connection to the server was lost while waiting for its answer. Details: Failure "
         "when receiving data from the peer",
         0},
        {CURLE_PARTIAL_FILE, ftp, "Received only 10 bytes", 0, "", K::SocketDropped,
         "The connection to the server was lost before the whole file had arrived. Details: "
         "Received only 10 bytes",
         0},
        {CURLE_COULDNT_RESOLVE_HOST, ftp, "Could not resolve host: nowhere", 0, "", K::Resolve,
         "The server's name could not be found. Details: Could not resolve host: nowhere", 0},
        {CURLE_COULDNT_RESOLVE_PROXY, sftp, "Could not resolve proxy: p", 0, "", K::Resolve,
         "The proxy server's name could not be found. Details: Could not resolve proxy: p", 0},
        {CURLE_COULDNT_CONNECT, ftp, "Failed to connect", 0, "", K::Socket,
         "The server could not be reached. Details: Failed to connect", 0},
        {CURLE_OPERATION_TIMEDOUT, sftp, "Connection timed out", 0, "", K::Socket,
         "The server did not answer in time. Details: Connection timed out", 0},
        {CURLE_FTP_ACCEPT_TIMEOUT, ftp, "", 0, "", K::Socket,
         "The server did not open the connection for the data. Details: FTP: Accepting server "
         "connect has timed out",
         0},
        {CURLE_ABORTED_BY_CALLBACK, ftp, "Callback aborted", 0, "", K::Aborted,
         "Operation aborted.", 0},
        {CURLE_ABORTED_BY_CALLBACK, sftp, "Callback aborted", 0, "", K::Aborted,
         "Operation aborted.", 0},
        {CURLE_PEER_FAILED_VERIFICATION, ftp, "SSL certificate problem: self-signed", 0, "",
         K::CertificateRejected, "SSL certificate problem: self-signed", 0},
        {CURLE_SSL_CONNECT_ERROR, ftp, "TLS handshake failed", 0, "", K::Other,
         "The secure connection with the server could not be set up. Details: TLS handshake "
         "failed",
         0},
        {CURLE_USE_SSL_FAILED, ftp, "", 0, "", K::Other,
         "The secure connection with the server could not be set up. Details: Requested SSL "
         "level failed",
         0},
        // SFTP: a refused login is the fixed text; the SSH layer's failures mean the session is
        // gone unless the key exchange itself failed.
        {CURLE_LOGIN_DENIED, sftp, "Authentication failure", 0, "", K::LoginDenied,
         "Access Denied.", 0},
        {CURLE_SSH, sftp,
         "Failure establishing ssh session: -8, Unable to exchange encryption keys", 0, "",
         K::NoCommonAlgorithm,
         "The server and this program have no encryption method in common. Details: Failure "
         "establishing ssh session: -8, Unable to exchange encryption keys",
         0},
        {CURLE_SSH, sftp, "Socket disconnected", 0, "", K::Closed,
         "The secure shell session with the server ended. Details: Socket disconnected", 0},
        {CURLE_RECV_ERROR, sftp, "", 0, "", K::SocketDropped,
         "The connection to the server was lost while waiting for its answer. Details: Failure "
         "when receiving data from the peer",
         0},
        {CURLE_PEER_FAILED_VERIFICATION, sftp, "", 0, "", K::HostKeyRejected,
         "SSL peer certificate or SSH remote key was not OK", 0},
        {CURLE_QUOTE_ERROR, sftp, "mkdir command failed: Permission denied", 0, "", K::Protocol,
         "mkdir command failed: Permission denied", 0},
        {CURLE_REMOTE_FILE_NOT_FOUND, sftp, "Could not open remote file for reading", 0, "",
         K::Protocol, "Could not open remote file for reading", 0},
        {CURLE_OUT_OF_MEMORY, ftp, "", 0, "", K::Other,
         "There was not enough memory for the transfer. Details: Out of memory", 0},
    };
    for (const Row& row : rows) {
        // A fresh object for each row, so nothing carries over from the one before. WriteRefused
        // is left alone here; setting it would lead to the results of the next test.
        TCurlFailure failure;
        failure.CurlCode = row.Code;
        failure.ErrorBuffer = QString::fromUtf8(row.Buffer);
        failure.ReplyCode = row.Reply;
        failure.ReplyText = QString::fromUtf8(row.ReplyText);
        const ERemote error = RemoteError(row.Family, failure);
        // Several curl results occur in both families, so the label carries the family as well.
        // Rows that share both, such as the two FTP ones for CURLE_RECV_ERROR, are told apart by
        // the texts in the failure message.
        const std::string where = std::string(curl_easy_strerror(row.Code)) +
                                  (row.Family == TCurlFamily::Sftp ? " (SFTP)" : " (FTP)");
        // Comparing the names instead of the enum values makes a mismatch print as readable words.
        EXPECT_STREQ(RemoteFailureKindName(error.Kind()), RemoteFailureKindName(row.Kind)) << where;
        EXPECT_EQ(error.Text().toStdString(), row.Text) << where;
        EXPECT_EQ(error.ReplyCode(), row.ReplyCode) << where;
        // The original curl result must survive the mapping, also where the text no longer shows
        // it, as with "Operation aborted.".
        EXPECT_EQ(error.CurlCode(), int(row.Code)) << where;
    }
}

// A write the server took and then could not store reads as that, whatever the library made of
// the connection afterwards (a reset data connection, "did not report OK", the SSH layer), with
// the server's final reply where FTP has one; the session it happened in goes on.
TEST(RemoteErrors, WriteTheServerCouldNotStore) {
    const auto ftp = TCurlFamily::Ftp;
    const auto sftp = TCurlFamily::Sftp;
    // Every expected text below starts with this sentence, and without a server reply it is the
    // whole text.
    const QString words = QStringLiteral("The server could not write the file (its disk may be "
                                         "full).");
    struct Row {
        CURLcode Code;
        TCurlFamily Family;
        // Here the buffer is input that must not reach the text; the loop uses it as the label of
        // a failure too.
        const char* Buffer;
        int Reply;
        const char* ReplyText;
        // A QString, unlike in the first table, because the expected texts are put together from
        // words at run time.
        QString Text;
        int ReplyCode;
    };
    // With a reply, its code and text follow the sentence: 451 and "Failure writing to local
    // file." give " The server replied: 451 Failure writing to local file.". With code 552 and no
    // text the message ends right after the number, without a trailing space or full stop.
    const Row rows[] = {
        {CURLE_SEND_ERROR, ftp, "Send failure: Connection reset by peer", 451,
         "Failure writing to local file.",
         words + QStringLiteral(" The server replied: 451 Failure writing to local file."), 451},
        {CURLE_PARTIAL_FILE, ftp, "server did not report OK, got 452", 452,
         "Insufficient storage space.",
         words + QStringLiteral(" The server replied: 452 Insufficient storage space."), 452},
        {CURLE_PARTIAL_FILE, ftp, "server did not report OK, got 552", 552, "",
         words + QStringLiteral(" The server replied: 552"), 552},
        // No reply came: the sentence alone, never the library's words about a connection.
        {CURLE_SEND_ERROR, ftp, "Send failure: Broken pipe", 0, "", words, 0},
        {CURLE_SSH, sftp, "", 0, "", words, 0},
    };
    for (const Row& row : rows) {
        TCurlFailure failure;
        failure.CurlCode = row.Code;
        failure.ErrorBuffer = QString::fromUtf8(row.Buffer);
        failure.ReplyCode = row.Reply;
        failure.ReplyText = QString::fromUtf8(row.ReplyText);
        // This flag decides the outcome. CURLE_SEND_ERROR with "Send failure: Connection reset by
        // peer" is SocketDropped in the first table, and with the flag set it becomes WriteFailed.
        failure.WriteRefused = true;
        const ERemote error = RemoteError(row.Family, failure);
        const std::string where = row.Buffer;
        EXPECT_EQ(error.Kind(), TRemoteFailureKind::WriteFailed) << where;
        EXPECT_EQ(error.Text(), row.Text) << where;
        EXPECT_EQ(error.ReplyCode(), row.ReplyCode) << where;
        // Kind and text hide the connection trouble, but the curl result behind it stays available
        // to the caller.
        EXPECT_EQ(error.CurlCode(), int(row.Code)) << where;
        // A full disk concerns one file, so the kind must not be among those that end the session;
        // otherwise a failed upload would cost the login as well.
        EXPECT_FALSE(RemoteFailureEndsSession(error.Kind())) << where;
    }
}

TEST(RemoteErrors, ClearDataFallbackIsAProtocolReplyStartingWithItsWords) {
    // The plain case: a Protocol error with reply code 522 whose text begins with the words.
    EXPECT_TRUE(IsClearDataFallback(
        ERemote(TRemoteFailureKind::Protocol, QStringLiteral("Fallback to [C]lear"), 522)));
    // Leading blanks and upper or lower case make no difference, more text may follow the "[c]",
    // and the reply code may be 534 as well as 522.
    EXPECT_TRUE(IsClearDataFallback(
        ERemote(TRemoteFailureKind::Protocol, QStringLiteral(" fallback to [c] please"), 534)));
    // The code alone is not enough: with 522 but the words further inside the text, the reply does
    // not count.
    EXPECT_FALSE(IsClearDataFallback(
        ERemote(TRemoteFailureKind::Protocol, QStringLiteral("No fallback to [C]"), 522)));
    // Nor are the words alone enough: the same beginning in an error of kind Other without a reply
    // code is not the server's fallback reply.
    EXPECT_FALSE(IsClearDataFallback(
        ERemote(TRemoteFailureKind::Other, QStringLiteral("Fallback to [C]lear"), 0)));
}
