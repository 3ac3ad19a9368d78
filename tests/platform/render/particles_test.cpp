#include <gtest/gtest.h>

#include <cmath>

#include "tavo/render/Particles.h"

namespace tavo::platform::render {
namespace {

TEST(Particles, BurstMovesFallsFadesAndEndsWithItsLife) {
    BurstParams b;
    b.count = 50;
    b.speedMin = 2.0f;
    b.speedMax = 4.0f;
    b.lifeMin = 0.5f;
    b.lifeMax = 1.0f;
    b.gravity = {0.0f, -10.0f};
    b.colorStart = {255, 255, 255, 255};
    b.colorEnd = {255, 255, 255, 0};
    b.sizeStart = 1.0f;
    b.sizeEnd = 0.0f;
    ParticleSystem fx(42);
    ASSERT_EQ(fx.burst({1.0f, 2.0f}, b), 50);

    std::vector<Particle> before = fx.particles();
    for (const Particle& p : before) {
        const float speed = std::hypot(p.velocity.x, p.velocity.y);
        EXPECT_GE(speed, 2.0f - 1e-4f);
        EXPECT_LE(speed, 4.0f + 1e-4f);
        EXPECT_GE(p.life, 0.5f);
        EXPECT_LE(p.life, 1.0f);
        EXPECT_EQ(ParticleSystem::colorOf(p).a, 255);
    }

    fx.update(0.25f);
    ASSERT_EQ(fx.alive(), 50u);  // no life is shorter than 0.5 s
    for (size_t i = 0; i < fx.alive(); ++i) {
        const Particle& p = fx.particles()[i];
        EXPECT_FLOAT_EQ(p.velocity.y, before[i].velocity.y - 2.5f);
        EXPECT_FLOAT_EQ(p.velocity.x, before[i].velocity.x);
        EXPECT_NEAR(p.position.y, 2.0f + p.velocity.y * 0.25f, 1e-5f);
        EXPECT_LT(ParticleSystem::colorOf(p).a, 255);
        EXPECT_GT(ParticleSystem::colorOf(p).a, 0);
        EXPECT_LT(ParticleSystem::sizeOf(p), 1.0f);
    }

    fx.update(0.5f);  // 0.75 s: some lives have ended, others not
    EXPECT_GT(fx.alive(), 0u);
    EXPECT_LT(fx.alive(), 50u);
    fx.update(0.3f);
    EXPECT_EQ(fx.alive(), 0u);
}

TEST(Particles, SameSeedSameBurstAndNarrowSpreadKeepsDirection) {
    BurstParams b;
    b.count = 10;
    b.direction = 1.5707963f;  // straight up
    b.spread = 0.0f;
    ParticleSystem one(5);
    ParticleSystem two(5);
    one.burst({}, b);
    two.burst({}, b);
    for (size_t i = 0; i < 10; ++i) {
        const Particle& p = one.particles()[i];
        EXPECT_EQ(p.velocity, two.particles()[i].velocity);
        EXPECT_EQ(p.life, two.particles()[i].life);
        EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
        EXPECT_GT(p.velocity.y, 0.0f);
    }
}

TEST(Particles, CountIsBoundedAndBadInputIsHarmless) {
    BurstParams big;
    big.count = 5000;
    ParticleSystem fx;
    EXPECT_EQ(fx.burst({}, big), static_cast<int>(ParticleSystem::kMaxParticles));
    EXPECT_EQ(fx.burst({}, big), 0);
    BurstParams none;
    none.count = -3;
    EXPECT_EQ(fx.burst({}, none), 0);
    fx.update(-1.0f);  // time never runs backwards
    EXPECT_EQ(fx.alive(), ParticleSystem::kMaxParticles);
    EXPECT_EQ(fx.particles().front().age, 0.0f);
    fx.clear();
    EXPECT_EQ(fx.alive(), 0u);
}

}  // namespace
}  // namespace tavo::platform::render
