/*
 * Each send builds a Message and appends it under the mutex, and each reports success. copyArray
 * first counts the write against arrayWritesTaken and records nothing once that limit is reached.
 * Only a sender that was installed clears the current sender when destroyed.
 */
#include "support/RecordingPdSender.h"

RecordingPdSender::~RecordingPdSender()
{
    if (installed_)
        PdSender::setCurrent(nullptr);
}

void RecordingPdSender::install()
{
    PdSender::setCurrent(this);
    installed_ = true;
}

bool RecordingPdSender::sendBang(const std::string& receiver)
{
    record({ Kind::Bang, receiver, {}, {}, 0 });
    return true;
}

bool RecordingPdSender::sendFloat(float value, const std::string& receiver)
{
    record({ Kind::Float, receiver, { value }, {}, 0 });
    return true;
}

bool RecordingPdSender::sendSymbol(const std::string& symbol, const std::string& receiver)
{
    record({ Kind::Symbol, receiver, {}, symbol, 0 });
    return true;
}

bool RecordingPdSender::sendList(const std::vector<float>& list, const std::string& receiver)
{
    record({ Kind::List, receiver, list, {}, 0 });
    return true;
}

bool RecordingPdSender::copyArray(const float* samples, int count, const std::string& arrayName, int offset)
{
    {
        std::lock_guard lock(mutex_);
        // With arrayWritesTaken at 2, the first two writes are recorded and the third returns
        // false; -1 skips the check.
        if (arrayWritesTaken >= 0 && arrayWrites_ >= arrayWritesTaken)
            return false;
        // A write is counted before it is recorded, so every write that passes the check counts
        // toward the limit.
        ++arrayWrites_;
    }
    // The samples are copied out of the caller's buffer, with offset kept in the message.
    record({ Kind::Array, arrayName, std::vector<float>(samples, samples + count), {}, offset });
    return true;
}

void RecordingPdSender::record(Message message)
{
    std::lock_guard lock(mutex_);
    messages.push_back(std::move(message));
}

std::vector<std::string> RecordingPdSender::receivers() const
{
    std::vector<std::string> names;
    for (const auto& m : messages)
        names.push_back(m.receiver);
    return names;
}

std::vector<RecordingPdSender::Message> RecordingPdSender::to(const std::string& receiver) const
{
    std::vector<Message> found;
    for (const auto& m : messages)
        if (m.receiver == receiver)
            found.push_back(m);
    return found;
}
