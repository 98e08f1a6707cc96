#pragma once

// A pipe through which a signal handler or another thread wakes a reader (a main-loop
// watch, a poll): both ends non-blocking and closed on exec, both closed with the object.
class SelfPipe {
public:
    // Throws std::runtime_error "<owner>: cannot make the pipe: <reason>".
    explicit SelfPipe(const char* owner);
    ~SelfPipe();
    SelfPipe(const SelfPipe&) = delete;
    SelfPipe& operator=(const SelfPipe&) = delete;

    int ReadEnd() const { return m_Ends[0]; }
    int WriteEnd() const { return m_Ends[1]; }

    // Writes the byte to the write end; async-signal-safe, errno kept. A full pipe holds
    // enough wakes already.
    static void Poke(int writeEnd, unsigned char byte = 1) noexcept;
    // Reads one waiting byte; false when none waits.
    bool Take(unsigned char& byte) const noexcept;

private:
    int m_Ends[2] = {-1, -1};
};
