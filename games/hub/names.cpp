/*
 * Holds two fixed name tables and a text of bot names, and draws random entries from them. The
 * tables are compiled in and read directly, while the bot names go through TextResources, a state
 * object of the world, so replacing its entry changes later draws. A bot draw looks the text up,
 * cuts it with split and picks a piece. A nickname draw can also go straight into the store under
 * a key the caller picks.
 */
#include "games/hub/names.h"

#include <map>

#include "engine/core/world.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/player_prefs_extend.h"

namespace hub {

namespace {

// The nickname list, in its order; odd characters and blanks are part of
// the names as players know them.
constexpr std::string_view nicknames[] = {
    "不想长大",
    "春田花花",
    "我自豪",
    "笨蛋",
    "天使之翼",
    "小猪猪",
    "彩虹独角兽",
    "秀秀",
    "该死的温柔",
    "吴一饭",
    "强迫症患者",
    "小怪兽",
    "初夏听雪",
    "皮皮虾我们走",
    "雪花姐姐",
    "果酱吖",
    "张紫妍",
    "天使的初吻",
    "新手上路",
    "柠檬少女",
    "狂踩大神",
    "隐世少年",
    "漂亮兰兰",
    "掠夺你的心",
    "妖精的仆人",
    "拇指姑娘",
    "青春不朽",
    "大学舍友",
    "冰雪",
    "天然萌",
    "独秀",
    "蚂蚁吃象",
    "在校学生",
    "一天一个样",
    "怪咖",
    "迪迦奥特曼",
    "西瓜太郎",
    "乡镇小青年",
    "老村长",
    "一口茅台酒",
    "低情商男人",
    "你，是我的人",
    "可爱污女的萌大叔",
    "起司猫君",
    "東方可爱`≧-≦",
    "呆萌迷糊",
    "嗨-龙猫",
    "笨小蛋〞",
    "≧高冷萌杀手≦",
    "從未唄超越℡",
    "竹溪独逸",
    "Devil邪少",
    "风随心动",
    "哥哥很拽",
    "霸气春哥",
    "饥渴网恋狗",
    "该用户已经成仙",
    "天网恢恢肥而不腻",
    "鼻涕大佬",
    "肥趴",
    "首席养猪执行官",
    "国际辣条协会会长",
    "悦悦大哥",
    "思苦",
    "江月",
    "执笔江山",
    "醉态萌生",
    "阳光正好只欠拥抱",
    "迷失了自我",
    "爱恨都随风",
    "用余生告别",
    "小哥哥",
    "娇软的酷",
    "另类导师",
    "宿凌倾",
    "残影风",
    "沐云枫",
    "傲辰夜",
    "月离沧",
    "泽千天",
    "绅士的刺客",
    "你奈我何",
    "坦然面对",
    "深情失套路",
    "青春不终场",
    "南境野鬼",
    "往事干杯",
    "旧情复燃",
    "枕边旧宠",
    "风姿傲骨",
    "哪个二逼发明了考试",
    "酷到一无所有",
    "撩梦首席官",
    "小野马",
    "稳场学长",
    "笙歌歇尽",
    "口不择言",
    "深爱醉人",
    "孤傲像匹狼",
    "饮尽忌酒",
    "又酷又帅",
    "独占尤物",
    "不用留退路",
    "手提另类笔",
    "痴情男痞",
    "拥友如狗",
    "请叫我英雄",
    "樱野猫少女",
    "贝兰萌雪",
    "无暇阿萌",
    "半傻半疯半纯洁",
    "草莓味甜唇",
    "甜宠软妹",
    "几味少女",
    "调小鱼的小花猫",
    "澡澡猫会发光",
    "吱吱兔",
    "萌萌乖喵兔兔唔",
    "柠檬味妹纸",
    "软软可可爱了",
    "甜度超标",
    "懒灬猫",
    "喵咕酱",
    "软草莓",
    "初雪未央",
    "七姑娘",
    "仙气女孩",
    "仙女味的小可爱",
    "粉红酸果酱",
    "脚踩棉花糖",
    "幼龄少女",
    "幼稚园萌小疯",
    "喝露水长大的仙女",
    "清晨的小鹿",
    "海风少女",
    "月光里",
    "倒影",
    "橘子味的香蕉",
    "萌兔公主",
    "苩衣慕膤",
    "茶笺油灯",
    "西窗过雨",
    "挽风入耳",
    "辞半夏",
    "一笑动君心",
    "黛尽青丝",
    "雾影飘渺",
    "清墨悲秋",
    "北巷南猫",
    "花香和花",
    "彼岸星光ぐ",
    "清晓花浅笑",
    "苍行衣",
    "薄荷初夏╮",
    "夜雨微澜",
    "凡尘如梦",
    "萌雪甜心",
    "指尖凝香",
    "一袭可爱风",
    "南风与猫",
    "恰似半夏风",
    "初遇未遇",
    "搅碎一池星月",
    "树上猫",
    "萌动莼喵",
    "薰衣草得香",
    "雨歇梧桐泪",
    "细雨无眠",
    "哥对爱情过敏",
    "小瓶盖",
    "小肥宅",
    "长的省流量",
    "美少女壮士",
    "拯救胡萝卜",
    "飞吧皮卡丘",
    "猩猩点灯",
    "越王够贱",
    "我胸小随我爸",
    "萌得无药可救",
    "心已空、梦已醒",
    "帅的不敢出门",
    "囧囧有神",
    "清白路人",
    "软嘟嘟",
    "神经侠侣",
    "无情的泡面",
    "标准衰哥",
};
// Pins the table's length at build time: adding or dropping a name stops the build until this
// count is changed too. The draw takes its bound from std::size, so it follows the table by
// itself.
static_assert(std::size(nicknames) == 187);

// The knockout arena's spaced names (entry 36 really has two blanks and
// none between its last two letters).
constexpr std::string_view spaced_names[] = {
    "不 想 长 大",
    "春 田 花 花",
    "我 自 豪",
    "笨 蛋",
    "天 使 之 翼",
    "小 猪 猪",
    "彩 虹 独 角 兽",
    "秀 秀",
    "该 死 的 温 柔",
    "吴 一 饭",
    "强 迫 症 患 者",
    "小 怪 兽",
    "初 夏 听 雪",
    "皮 皮 虾 我 们 走",
    "雪 花 姐 姐",
    "果 酱 吖",
    "张 紫 妍",
    "天 使 的 初 吻",
    "新 手 上 路",
    "柠 檬 少 女",
    "狂 踩 大 神",
    "隐 世 少 年",
    "漂 亮 兰 兰",
    "掠 夺 你 的 心",
    "妖 精 的 仆 人",
    "拇 指 姑 娘",
    "青 春 不 朽",
    "大 学 舍 友",
    "冰 雪",
    "天 然 萌",
    "独 秀",
    "蚂 蚁 吃 象",
    "在 校 学 生",
    "一 天 一 个 样",
    "怪 咖",
    "迪 迦 奥  特曼",
    "西 瓜 太 郎",
    "乡 镇 小 青 年",
    "风 随 心 动",
    "大 话 西 游",
    "哥 哥 很 拽",
    "霸 气 春 哥",
    "饥 渴 网 恋 狗",
    "该 用 户 已 经 成 仙",
    "天 网 恢 恢 肥 而 不 腻",
    "鼻 涕 大 佬",
    "肥 趴",
    "首 席 养 猪 执 行 官",
    "国 际 辣 条 协 会 会 长",
    "悦 悦 大 哥",
    "思 苦",
    "江 月",
    "泽 千 天",
    "深 情 失 套 路",
    "南 境 野 鬼",
    "往 事 干 杯",
    "旧 情 复 燃",
    "枕 边 旧 宠",
    "另 类 导 师",
    "宿 凌 倾",
    "沐 云 枫",
    "你 奈 我 何",
    "坦 然 面 对",
    "青 春 不 终 场",
    "傲 辰 夜",
    "绅 士 的 刺 客",
    "残 影 风",
    "月 离 沧",
    "娇 软 的 酷",
    "小 哥 哥",
    "用 余 生 告 别",
    "爱 恨 都 随 风",
    "迷 失 了 自 我",
    "醉 态 萌 生",
    "执 笔 江 山",
    "风 姿 傲 骨",
    "阳 光 正 好 只 欠 拥 抱",
};
// This table is shorter than the nickname list and departs from its order after entry 38, so an
// index into one does not name the same player in the other.
static_assert(std::size(spaced_names) == 77);

// Bot names: one per line, split at line feeds only.
constexpr std::string_view our_list_of_names =
    "星河漫步\n橘猫警长\n云端小鹿\n追风少年\n奶茶不加糖\n夜行书生\n青柠汽水\n山海旅人\n糖炒栗子\n月"
    "下听风\n北极熊本熊\n番茄炒蛋\n咸鱼翻身记\n小熊软糖\n白桃乌龙\n晚风信使\n跳跳糖\n数星星的人\n大"
    "橙子\n抹茶蛋糕\n雨后彩虹\n海盐芝士\n松果队长\n懒洋洋的猫\n一只胖企鹅\n闪电小蜗牛\n棉花云朵\n早"
    "睡早起\n麦田守望\n清风徐来\n梦游鲸鱼\n豆沙包子\n火锅英雄\n像素骑士\n橙汁少年\n雪地狐狸\n蒲公英"
    "\n暴走土豆\n南瓜马车\n可乐加冰\n风筝线\n小太阳\n星光旅店\n跑得比风快\n蘑菇头\n芒果布丁\n冰镇西"
    "瓜\n迷路的云\n快乐小鸭\n无敌小旋风\n森林守卫\n阿狸不吃鱼\n蓝莓果酱\n小火车\n笑口常开\n落叶知秋"
    "\n半颗柠檬\n奔跑吧兔子\n铁头娃\n甜甜圈";

}  // namespace

// The span views the static table without copying it, so it stays valid for the whole run.
std::span<const std::string_view> nickname_list() {
  return nicknames;
}
std::span<const std::string_view> spaced_name_list() {
  return spaced_names;
}

// Copies the built-in text into the map, so a replaced entry leaves the compiled-in constant
// untouched. The constant's adjacent literals join before any splitting: a name broken across two
// source lines, such as 月下听风, is still one name, because only a line feed ends it.
TextResources::TextResources() {
  texts.emplace(OurListOfNames, our_list_of_names);
}

// The map's std::less<> comparator lets find take the string_view as it is, without building a
// std::string key.
std::optional<std::string> text_resource(eng::World& w, std::string_view name) {
  auto& texts = w.state<TextResources>().texts;
  auto it = texts.find(name);
  if (it == texts.end()) {
    w.log().warn("text resource {} does not exist", name);
    return std::nullopt;
  }
  // Hands out a copy, so a later change to the entry does not reach a caller still holding the
  // text.
  return it->second;
}

std::string draw_bot_name(eng::World& w) {
  auto text = text_resource(w, OurListOfNames);
  // A missing resource ends here, before the random source is touched; text_resource has already
  // logged the warning.
  if (!text) return {};
  // split returns at least one piece even for an empty text, so the range below is never empty. A
  // text "a\nb\n" gives three pieces, the last one empty, and each index 0 to 2 can be drawn.
  auto pieces = split(*text, '\n');
  return pieces[size_t(w.random().range(0, int(pieces.size())))];
}

// The index is used unchecked, so this relies on range leaving out its upper bound: with 77
// entries the last usable index is 76.
std::string draw_spaced_name(eng::World& w) {
  return std::string(spaced_names[size_t(w.random().range(0, int(std::size(spaced_names))))]);
}

std::string draw_nickname(eng::World& w) {
  return std::string(nicknames[size_t(w.random().range(0, int(std::size(nicknames))))]);
}

// The new name is not compared with the stored one, so a draw may repeat it. Nothing is returned;
// a caller that wants to show the name reads it back from the store under the same key.
void store_random_nickname(eng::World& w, std::string_view key) {
  eng::store(w).set_text(key, draw_nickname(w));
}

}  // namespace hub
