/*
 * Supplies the fixed word tables and per-source settings from which catalog titles and synopses
 * are put together. Each accessor builds its list on the first call and hands out a const
 * reference to that one copy, which stays valid until the program shuts down. Order, length and
 * repeats are part of the data: with a fixed-seed choice, adding, removing or moving an entry can
 * change the titles that come out.
 */
#include "word_lists.h"

namespace demo::words {

namespace {

// Repeats act as weights: 大陆 fills three of eight places, so an even draw gives it 3/8 and each
// other area 1/8.
const std::vector<std::string> kMainlandMix = {"大陆", "大陆", "大陆", "香港",
                                               "台湾", "美国", "日本", "韩国"};
// No area repeats here, so an even draw gives each of the nine 1/9.
const std::vector<std::string> kWorldMix = {"大陆", "香港", "台湾", "美国", "日本",
                                            "韩国", "英国", "法国", "泰国"};

} // namespace

// The area mixes above are copied in on the first call. They are built during static
// initialization, so a call from another file's static initializer could come before they exist.
const std::vector<SourceSeed>& sourceSeeds() {
    // Rows are filled by position: name, classes, areas, minimum and maximum episodes, duration
    // style, name style, weight. The three numbers share a type, so a swap would still compile.
    // Weights count only against the other rows of the same source: lumen's add up to 5 + 4 + 2 +
    // 2 + 1 = 14, which makes 电影 5/14 of 320 titles, about 114. The source ids have to match those
    // in topology.cpp for catalog and nodes to belong together.
    static const std::vector<SourceSeed> seeds = {
        {"lumen",
         320,
         {
             {"电影",
              {"动作", "喜剧", "爱情", "科幻", "悬疑", "惊悚", "剧情", "战争", "犯罪", "奇幻", "冒险",
               "家庭"},
              kWorldMix,
              1,
              1,
              DurationStyle::Movie,
              NameStyle::General,
              5},
             {"电视剧",
              {"都市", "古装", "悬疑", "爱情", "家庭", "武侠", "刑侦", "青春", "历史", "职场"},
              kMainlandMix,
              8,
              24,
              DurationStyle::Series,
              NameStyle::General,
              4},
             {"综艺",
              {"真人秀", "音乐", "访谈", "竞技", "旅行", "美食", "搞笑"},
              {"大陆", "韩国", "台湾", "日本"},
              4,
              12,
              DurationStyle::Variety,
              NameStyle::General,
              2},
             {"动漫",
              {"热血", "冒险", "校园", "奇幻", "搞笑", "治愈", "机战"},
              {"日本", "大陆", "美国"},
              6,
              24,
              DurationStyle::Series,
              NameStyle::Anime,
              2},
             {"纪录片",
              {"自然", "历史", "人文", "美食", "科技", "探险"},
              {"大陆", "英国", "美国", "日本"},
              1,
              6,
              DurationStyle::Documentary,
              NameStyle::General,
              1},
         }},
        {"tianya",
         300,
         {
             {"国产剧",
              {"都市", "古装", "悬疑", "爱情", "家庭", "武侠", "刑侦", "年代", "军旅"},
              {"大陆"},
              10,
              24,
              DurationStyle::Series,
              NameStyle::General,
              4},
             {"港台剧",
              {"警匪", "爱情", "家庭", "喜剧", "律政", "商战"},
              {"香港", "台湾"},
              8,
              24,
              DurationStyle::Series,
              NameStyle::General,
              2},
             {"日韩剧",
              {"爱情", "悬疑", "职场", "青春", "奇幻", "医疗"},
              {"韩国", "日本"},
              8,
              16,
              DurationStyle::Series,
              NameStyle::General,
              2},
             {"欧美剧",
              {"科幻", "犯罪", "奇幻", "剧情", "喜剧", "历史"},
              {"美国", "英国", "法国"},
              6,
              22,
              DurationStyle::Series,
              NameStyle::General,
              2},
             {"电影",
              {"动作", "喜剧", "爱情", "剧情", "犯罪", "悬疑"},
              kWorldMix,
              1,
              1,
              DurationStyle::Movie,
              NameStyle::General,
              2},
         }},
        {"videov",
         240,
         {
             {"都市",
              {"逆袭", "甜宠", "豪门", "职场", "重生"},
              {"大陆"},
              12,
              24,
              DurationStyle::Short,
              NameStyle::ShortDrama,
              3},
             {"古装",
              {"宫斗", "穿越", "权谋", "甜宠", "复仇"},
              {"大陆"},
              12,
              24,
              DurationStyle::Short,
              NameStyle::ShortDrama,
              3},
             {"甜宠",
              {"甜宠", "先婚后爱", "青梅竹马", "萌宝"},
              {"大陆", "台湾"},
              10,
              24,
              DurationStyle::Short,
              NameStyle::ShortDrama,
              2},
             {"悬疑",
              {"悬疑", "推理", "惊悚", "复仇"},
              {"大陆", "香港"},
              8,
              20,
              DurationStyle::Short,
              NameStyle::ShortDrama,
              1},
             {"战神",
              {"逆袭", "战神", "神医", "复仇"},
              {"大陆"},
              12,
              24,
              DurationStyle::Short,
              NameStyle::ShortDrama,
              1},
         }},
        {"xingyu",
         280,
         {
             {"国漫",
              {"玄幻", "武侠", "热血", "仙侠", "冒险", "搞笑"},
              {"大陆"},
              8,
              24,
              DurationStyle::Series,
              NameStyle::Anime,
              3},
             {"日漫",
              {"热血", "校园", "恋爱", "奇幻", "运动", "治愈", "机战", "推理"},
              {"日本"},
              6,
              24,
              DurationStyle::Series,
              NameStyle::Anime,
              4},
             {"欧美动画",
              {"冒险", "喜剧", "家庭", "奇幻"},
              {"美国", "英国", "法国"},
              4,
              13,
              DurationStyle::Series,
              NameStyle::Anime,
              1},
             {"剧场版",
              {"热血", "奇幻", "冒险", "治愈", "科幻"},
              {"日本", "大陆", "美国"},
              1,
              2,
              DurationStyle::AnimeMovie,
              NameStyle::Anime,
              2},
             {"少儿",
              {"益智", "冒险", "搞笑", "亲子"},
              {"大陆", "美国", "韩国"},
              10,
              24,
              DurationStyle::Series,
              NameStyle::Anime,
              1},
         }},
    };
    return seeds;
}

// Each head is two characters long and can stand first in a title. The first eight are also the
// poster captions, in the same order.
const std::vector<std::string>& nameHeads() {
    static const std::vector<std::string> v = {
        "星河", "长夜", "山海", "雾城", "归途", "浮光", "潮汐", "远方", "青春", "烈火",
        "孤岛", "边城", "风起", "云深", "月下", "雪国", "江湖", "长安", "繁花", "暗涌",
        "逆光", "白夜", "追光", "天际", "深海", "南风", "北境", "旧梦", "流年", "锦绣",
        "春江", "黎明", "破晓", "灯塔", "沙漠", "落日", "霓虹", "雨巷",
    };
    return v;
}

// Some tails, such as 之约 and 之城, need a word before them: 星河 and 之约 join into 星河之约. The 38 heads
// and 24 tails allow 912 such pairs.
const std::vector<std::string>& nameTails() {
    static const std::vector<std::string> v = {
        "之约", "往事", "密码", "传说", "奇缘", "迷局", "风暴", "行动", "少年", "日记", "恋曲", "档案",
        "迷踪", "守望", "征途", "笔记", "来信", "边缘", "序曲", "人间", "谜案", "时光", "之城", "归来",
    };
    return v;
}

// Unlike some entries of nameTails, these are complete nouns that need nothing in front. Not all
// are people: 秘密, 歌声 and 夏天 are in the list too.
const std::vector<std::string>& namePeople() {
    static const std::vector<std::string> v = {
        "秘密", "女孩", "旅人", "守护者", "猎人", "歌声", "约定", "夏天", "信使", "孩子", "英雄", "故事",
    };
    return v;
}

// Takes the place of nameTails where a title should sound like anime. With 38 heads, its 12
// entries allow 456 pairs, so repeats come sooner than with the general tails.
const std::vector<std::string>& animeTails() {
    static const std::vector<std::string> v = {
        "物语",   "战记", "学园", "冒险记", "奇谭",   "幻想曲",
        "大作战", "传奇", "契约", "之翼",   "骑士团", "小镇",
    };
    return v;
}

// An opening sets a time or a person and leaves the sentence open, as in 闪婚后, so it needs an
// ending to follow it.
const std::vector<std::string>& shortDramaOpenings() {
    static const std::vector<std::string> v = {
        "闪婚后", "重生后", "离婚后", "替嫁后",   "归来后",       "隐婚三年",   "退婚当天",
        "穿书后", "下山后", "觉醒后", "落魄千金", "被赶出家门后", "契约到期后", "错嫁之后",
    };
    return v;
}

// Endings are clauses that complete an opening: 重生后 and 我成了首富 make one title. The 14 openings and
// 17 endings give 238 pairs, just under the 240 titles of videov, whose categories all use the
// ShortDrama style, so shortening either list makes repeats more frequent.
const std::vector<std::string>& shortDramaEndings() {
    static const std::vector<std::string> v = {
        "总裁他慌了",       "我成了首富",   "千金不装了",   "王爷追妻忙",     "全家跪求原谅",
        "神医娘子惊艳全城", "战神身份曝光", "被大佬宠上天", "前夫追悔莫及",   "萌宝助攻",
        "我在豪门当团宠",   "女帝归来",     "她杀疯了",     "满级大佬回来了", "冷面将军心动了",
        "财阀千金飒爆了",   "马甲掉了一地",
    };
    return v;
}

// These mark a follow-up to an existing title, which is why the numbered ones start at 第二季 and
// there is no first season.
const std::vector<std::string>& seasonSuffixes() {
    static const std::vector<std::string> v = {"第二季", "第三季", "续集", "新篇", "前传", "终章"};
    return v;
}

// Bare place names without a preposition or punctuation; the words that tie them into a sentence
// have to come from the code that joins the parts.
const std::vector<std::string>& synopsisPlaces() {
    static const std::vector<std::string> v = {
        "海边小镇", "繁华都市", "古老王朝", "边陲小城", "未来都市", "偏远山村",
        "大学校园", "江南水乡", "深山古寺", "雪原驿站", "港口老街", "星际殖民地",
    };
    return v;
}

// Each entry names a single person by role, so it can serve as the subject of any phrase in
// synopsisEvents.
const std::vector<std::string>& synopsisPeople() {
    static const std::vector<std::string> v = {
        "年轻警探", "落魄画家", "天才少女", "退役军人", "普通职员", "神秘少年",
        "外科医生", "失忆女子", "见习记者", "落榜书生", "退休教师", "快递小哥",
    };
    return v;
}

// Predicates without a subject or closing mark: 年轻警探 followed by 意外卷入一场离奇案件 reads as one clause. A
// new entry should fit each person in synopsisPeople.
const std::vector<std::string>& synopsisEvents() {
    static const std::vector<std::string> v = {
        "意外卷入一场离奇案件",   "偶然得到一封泛黄的旧信", "踏上寻找真相的旅程",     "重逢多年未见的故人",
        "接手一家濒临倒闭的小店", "被迫隐藏自己的真实身份", "收到一份来自未来的请求", "误打误撞成为众人焦点",
    };
    return v;
}

// Full clauses, some with a comma inside, but with no final stop, so the joining code has to
// supply one.
const std::vector<std::string>& synopsisTurns() {
    static const std::vector<std::string> v = {
        "随着调查深入，一个尘封多年的秘密逐渐浮出水面",
        "在一次次的选择中，他们学会了面对真实的自己",
        "命运的齿轮由此开始转动",
        "看似平静的生活下暗流涌动",
        "一场意想不到的风波接踵而至",
        "昔日的误会在时间里慢慢化解",
    };
    return v;
}

// These already end in a full stop, unlike the other synopsis parts; adding another after them
// would double it. One pick from each of the five lists allows 12 × 12 × 8 × 6 × 6 = 41472
// combinations.
const std::vector<std::string>& synopsisEndings() {
    static const std::vector<std::string> v = {
        "这是一段关于勇气与成长的故事。", "笑与泪交织，温暖人心。",   "真相往往比想象更加复杂。",
        "平凡人的坚持，终会照亮前路。",   "爱与信任，是最后的答案。", "每一次告别，都是新的开始。",
    };
    return v;
}

// There is one caption per poster image, so the count of eight has to stay equal to
// MediaGenerator::kPosterCount. The texts repeat the first eight of nameHeads by hand, so a change
// there does not carry over.
const std::vector<std::string>& posterCaptions() {
    static const std::vector<std::string> v = {"星河", "长夜", "山海", "雾城",
                                               "归途", "浮光", "潮汐", "远方"};
    return v;
}

} // namespace demo::words
