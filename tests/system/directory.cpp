/*
 * Builds the profile store under Profile/ in the work space, and reads parts of it back. Each add
 * method appends the id to an in-memory list and rewrites the whole index file from that list. The
 * index therefore holds only the entries added through this object, in order of addition. The
 * method then creates the entry's empty list files and its Property.ini. Free helpers alongside
 * log a client in, locate chat logs and month index records, read the log counter, and split comma
 * records.
 */
#include "directory.h"

#include <Platform/ini.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace nalo::systest {

namespace {

std::string listText(const std::vector<std::string>& lines) {
    // Every list starts with the header line; an empty vector gives a file holding the header
    // alone.
    std::string text(Directory::kHeader);
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

} // namespace

Directory& Directory::writeList(std::string_view file, const std::vector<std::string>& lines) {
    workSpace_.writeFile("Profile/" + std::string(file), listText(lines));
    return *this;
}

Directory& Directory::addToList(std::string_view file, const std::vector<std::string>& lines) {
    const std::string path = "Profile/" + std::string(file);
    // A missing file starts as the header alone, so appending to a new list gives the same layout
    // as writeList.
    std::string text = workSpace_.readFile(path).value_or(std::string(kHeader));
    for (const std::string& line : lines) text += line + "\r\n";
    workSpace_.writeFile(path, text);
    return *this;
}

Directory& Directory::setProperties(std::string_view folder, const Properties& properties) {
    // The ini library needs the full path, while exists and writeFile take the work-space-relative
    // one.
    const std::string path = workSpace_.path("Profile/" + std::string(folder) + "/Property.ini");
    // The section line is written only for a new file, so properties set by earlier calls survive.
    if (!workSpace_.exists("Profile/" + std::string(folder) + "/Property.ini"))
        workSpace_.writeFile("Profile/" + std::string(folder) + "/Property.ini", "[UserInfo]\r\n");
    for (const auto& [key, value] : properties) platform::ini::writeString(path, "UserInfo", key, value);
    return *this;
}

Directory& Directory::addUser(std::string_view id, std::string_view password, const Properties& properties) {
    // Each user line is "id,password,0"; for example, addUser("alice", "alice") adds
    // "alice,alice,0".
    users_.push_back(std::string(id) + "," + std::string(password) + ",0");
    writeList("User/UserInfo.ini", users_);
    const std::string folder = "User/" + std::string(id);
    // Each user gets these four lists, each holding the header only.
    for (const char* file : {"Member.ini", "184.ini", "Group.ini", "Party.ini"}) writeList(folder + "/" + file, {});
    return setProperties(folder, properties);
}

Directory& Directory::addGroup(std::string_view bareId, const Properties& properties,
                               const std::vector<std::string>& staff) {
    groups_.emplace_back(bareId);
    writeList("Group/Groupinfo.ini", groups_);
    const std::string folder = "Group/" + std::string(bareId);
    writeList(folder + "/Member.ini", {});
    writeList(folder + "/Staff.ini", staff);
    return setProperties(folder, properties);
}

Directory& Directory::addParty(std::string_view bareId, const Properties& properties) {
    parties_.emplace_back(bareId);
    writeList("Party/PartyInfo.ini", parties_);
    const std::string folder = "Party/" + std::string(bareId);
    writeList(folder + "/Member.ini", {});
    return setProperties(folder, properties);
}

Directory& Directory::addAgent(std::string_view agentId, const Properties& properties) {
    agents_.emplace_back(agentId);
    writeList("Agent/AgentInfo.ini", agents_);
    // Agents get no list files, only properties.
    return setProperties("Agent/" + std::string(agentId), properties);
}

std::string Directory::list(std::string_view file) const {
    // A missing file reads as an empty text, unlike a header-only list.
    return workSpace_.readFile("Profile/" + std::string(file)).value_or("");
}

std::string Directory::property(std::string_view folder, std::string_view key) const {
    return platform::ini::readString(workSpace_.path("Profile/" + std::string(folder) + "/Property.ini"), "UserInfo",
                                     key, "");
}

void logIn(LineClient& client, std::string_view id, std::string_view password) {
    client.sendLine("user " + std::string(id));
    EXPECT_EQ(client.readLine(), "+OK Password required for " + std::string(id) + ".\r\n");
    client.sendLine("pass " + std::string(password));
    EXPECT_EQ(client.readLine(), "+OK\r\n");
}

std::string chatLogFile(std::time_t created, int logNumber) {
    char name[32];
    // %010d pads to ten digits: log number 42 gives "/0000000042.log".
    std::snprintf(name, sizeof name, "/%010d.log", logNumber);
    return WorkSpace::monthFolder(created) + name;
}

std::vector<std::string> monthIndexRecords(const WorkSpace& workSpace, std::time_t when) {
    const std::string text = workSpace.readFile(WorkSpace::monthFolder(when) + "/Annals.log").value_or("");
    std::vector<std::string> records;
    // Splits after each CR LF: "1,a\r\n2,b" gives "1,a\r\n" and "2,b". An empty or missing file
    // gives no records.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 2;
        records.push_back(text.substr(start, next - start));
        start = next;
    }
    return records;
}

std::string monthIndexRecord(const WorkSpace& workSpace, std::time_t when, int logNumber) {
    // The comma keeps log number 1 from matching a record that starts with 12.
    const std::string head = std::to_string(logNumber) + ",";
    for (const std::string& record : monthIndexRecords(workSpace, when))
        if (record.starts_with(head)) return record;
    return "";
}

int lastLogNumber(const WorkSpace& workSpace) {
    return platform::ini::readInt(workSpace.path("Log/Annals.ini"), "LogInfo", "ID", 0);
}

std::vector<std::string> rawFields(std::string_view text) {
    // Starts with one empty field, so an empty text gives one field and "a,,b" gives three.
    // "x,\"a,b\",y" gives x, "a,b" and y.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;  // a doubled quote closes and reopens: still inside
        if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace nalo::systest
