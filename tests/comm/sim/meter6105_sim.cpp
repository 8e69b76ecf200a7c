/*
 * Attach hooks OnByte to the port's writes, and from then on each written byte is handled as it
 * comes. Until m_dialled is set, bytes build modem lines; afterwards they build meter lines in the
 * same m_line buffer, which Command answers by exact text. The settings Attach reads, such as
 * behindModem and chatter, must be set before it is called.
 */
#include "tests/comm/sim/meter6105_sim.h"

void Meter6105Sim::Attach(ScriptedPort& port)
{
    port.echo = false;
    port.dcd = 0;
    m_dialled = !behindModem;
    if (chatter > 0)
        port.Arrive(std::string(static_cast<std::size_t>(chatter), '#'));
    // The handler holds this object's address, so the simulator must stay in place as long as the
    // port may call it.
    port.onWrite = [this](ScriptedPort& p, std::uint8_t byte) { OnByte(p, byte); };
}

void Meter6105Sim::OnByte(ScriptedPort& port, std::uint8_t byte)
{
    if (!m_dialled) {
        // The modem: echoes its command line, answers OK, connects on a dial command.
        if (byte != '\r') {
            m_line += static_cast<char>(byte);
            return;
        }
        const std::string line = m_line;
        m_line.clear();
        modemLines.push_back(line);
        if (onLine)
            onLine(line);
        if (line == "ATS7?") {
            port.Arrive("\r\n050\r\nOK\r\n");
        } else if (line.rfind("ATD", 0) == 0) {
            port.Arrive("CONNECT 9600\r");
            // The noise comes once the line has settled after the connection.
            if (chatterOnConnect > 0)
                port.Arrive(std::string(static_cast<std::size_t>(chatterOnConnect), '#'), 1100);
            port.dcd = 1;
            m_dialled = true;
        } else {
            port.Arrive(line + "\r\r\nOK\r");
        }
        return;
    }
    // Tested after the modem part, so a silent meter can still be dialled.
    if (silent)
        return;
    // Handled before the echo, so the byte is neither echoed nor added to the line being typed.
    if (byte == 3) {
        received.push_back("^C");
        if (onLine)
            onLine("^C");
        port.FlushInput();
        return;
    }
    port.Arrive(std::string(1, static_cast<char>(byte)));
    // Either character ends a line, so a CR LF pair yields an extra empty command, which gets a
    // bare prompt.
    if (byte == '\r' || byte == '\n') {
        const std::string line = m_line;
        m_line.clear();
        Command(port, line);
    } else if (m_line.size() < 200) {
        m_line += static_cast<char>(byte);
    }
}

void Meter6105Sim::Command(ScriptedPort& port, const std::string& line)
{
    received.push_back(line);
    if (onLine)
        onLine(line);
    const std::string end = endWithPrompt ? "\r\n> " : "\r\n";
    if (line == "VER") {
        port.Arrive("\n6105 SOUND LEVEL METER\r\nVERSION 3.1\r\nLOGGING MEMORY: " + std::to_string(memoryK) +
                    "\r\n>");
    } else if (line == "FREE") {
        port.Arrive("\nFREE LOG (HHH:MM): " + freeLog + "\r\n>");
    } else if (line == "Print L_R") {
        // Lines "a" and "b" go out as "\na\r\nb\r\n" and then the ending; the overall listing has
        // no leading line feed.
        std::string text = "\n";
        for (const std::string& l : logged)
            text += l + "\r\n";
        port.Arrive(text + end);
    } else if (line == "Print all") {
        std::string text;
        for (const std::string& l : overall)
            text += l + "\r\n";
        port.Arrive(text + end);
    } else if (line == "off") {
        port.Arrive("\r\nOFF\r\n");
    } else {
        port.Arrive("\n>");
    }
}
