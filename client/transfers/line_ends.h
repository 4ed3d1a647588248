#pragma once
#include <string>

// Turns CR LF into LF in a stream that arrives in blocks: a CR at the end of
// one block is held back until the next block shows whether LF follows.
// A CR that is not followed by LF is kept.
class CrLfToLf {
public:
    // Appends the converted bytes of the block to out.
    void Feed(const char *data, size_t size, std::string &out);
    // The end of the stream: a held CR is written.
    void Finish(std::string &out);

private:
    bool pendingCr_ = false;
};

// Rewrites a file received as text (TYPE A) with LF line ends. The result
// goes to a temporary file beside it that replaces it only when complete, so
// a failure leaves the received file as it was. False with error set.
bool ConvertReceivedText(const std::string &path, std::string &error);
