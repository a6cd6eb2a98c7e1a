// The theme catalogue: the nine themes in mode-bar order with their titles,
// icons, actions and stage names. Pure data; the stage's drawing of each theme
// is in themes.js, its sounds in sounds.js.
// The nine themes in mode-bar order. A `cue` marks the six further themes.
export const themes = Object.freeze({
  farm: theme('小小农场', '点击白菜，浇水加 1 分。', '🌱', '浇水', ['芽苗', '舒叶', '包心白菜']),
  balloon: theme('气球派对', '点击气球，打气加 1 分。', '🎈', '打气', ['小气球', '条纹气球', '星光气球']),
  sky: theme('闪耀星空', '点击或轻扫星星，擦亮加 1 分。', '✦', '擦亮', ['微光', '星芒', '光环星']),
  garden: theme('阳光花园', '点击花苞，让阳光催开下一片花瓣。', '🌼', '照亮', ['花苞', '半开', '盛放'], '☀'),
  race: theme('追风赛道', '点击赛车喷射氮气，超过其他选手会显示超车。', '🏎', '加速', ['起跑', '竞速', '极速'], '≫'),
  town: theme('积木小城', '点击地块，让吊车添一块积木。', '🏠', '建造', ['地基', '小屋', '多层建筑'], '▰'),
  ocean: theme('珊瑚海湾', '点击小鱼或贝壳，小鱼会追着泡泡游一圈。', '🐠', '吹泡泡', ['幼鱼', '珊瑚鱼', '斑纹大鱼'], '◌'),
  rocket: theme('火箭发射场', '点击火箭点火，从发射台飞向近地轨道。', '🚀', '点火', ['发射台', '云层', '近地轨道'], '✧'),
  music: theme('星光音乐盒', '点击琴键奏响音符，积分越高，和声越丰富。', '♫', '演奏', ['单音', '双音', '和弦'], '♫'),
});

function theme(title, subtitle, icon, action, stages, cue) {
  const record = { title, subtitle, icon, action, stages: Object.freeze(stages) };
  if (cue !== undefined) record.cue = cue;
  return Object.freeze(record);
}

// Own keys only: "toString" or "constructor" are no themes.
export function isThemeKey(key) {
  return typeof key === 'string' && Object.hasOwn(themes, key);
}
