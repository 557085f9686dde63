// Binds the join job's joiner calls to the joiner component.
#pragma once

#include "join/JoinJob.h"

namespace join {

class TFFJoiner;

class TFFJoinerControl : public IJoinerControl {
public:
    explicit TFFJoinerControl(TFFJoiner& joiner) : joiner_(joiner) {}

    void Reset() override;
    int AddFile(const QString& fileName) override;
    bool SetOutputFrame(int width, int height, const QString& padColor, QString& error) override;
    QString Identity() const override;

private:
    TFFJoiner& joiner_;
};

} // namespace join
