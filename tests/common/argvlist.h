#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <vector>

// A command line as main() receives it, for the functions that read main's arguments.
class ArgvList
{
public:
    explicit ArgvList(const QStringList& args)
    {
        for (const QString& a : args)
            bytes << a.toUtf8();
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
    }
    int argc() const { return int(pointers.size()); }
    char** argv() { return pointers.data(); }

private:
    QList<QByteArray> bytes;
    std::vector<char*> pointers;
};
