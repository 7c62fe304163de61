# bash completion for tastrell-cli: its commands, each command's options, the values of set's list
# options, and file names (snack files, archives and folders where a snack file or archive is read).

_tastrell_cli_reply() {
    mapfile -t COMPREPLY < <(compgen "$@")
}

_tastrell_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    if ((COMP_CWORD == 1)); then
        _tastrell_cli_reply -W "info check extract unpack new set --help --version" -- "$cur"
        return
    fi
    local options
    case ${COMP_WORDS[1]} in
    info) options="--json --help" ;;
    check) options="--recursive --json --help" ;;
    extract) options="--out --png --bmp --force --help" ;;
    unpack) options="--out --all --force --help" ;;
    new) options="--force --help" ;;
    set)
        options="--name --comment --rights --info-code --info-number1 --info-number2 --info-number3
            --info-number4 --kind --calories --sound --remaining --best-before --opened --picture --force --help"
        ;;
    *) return ;;
    esac
    case $prev in
    --out)
        _tastrell_cli_reply -d -- "$cur"
        return
        ;;
    --picture)
        _tastrell_cli_reply -f -- "$cur"
        return
        ;;
    --kind)
        _tastrell_cli_reply -W "子供もの 渋いもの ゲテモノ 辛いもの 万能食 移動性能アップ 特別行動 便秘に有効
            歩く 走る すわる 片手上げ（立） 片手上げ（座） 両手上げ（立） 両手上げ（座） 持って歩く 呼びかけ
            手をたたく 暴れる 暴れ寝る 食べる書く トイレ なぐる 防御 寝る 倒れる うなづく 踊る ふらふら
            さかだち しまう 泳ぐ（カメ） 穴掘り（ウサギ） 身繕い（ネコ） ？？？ 持つ いやいや" -- "$cur"
        return
        ;;
    --sound)
        _tastrell_cli_reply -W "ジュル バリバリ" -- "$cur"
        return
        ;;
    --remaining)
        _tastrell_cli_reply -W "unlimited" -- "$cur"
        return
        ;;
    --best-before)
        _tastrell_cli_reply -W "none" -- "$cur"
        return
        ;;
    --opened)
        _tastrell_cli_reply -W "unopened" -- "$cur"
        return
        ;;
    --name | --comment | --rights | --info-code | --info-number[1-4] | --calories)
        COMPREPLY=()
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        _tastrell_cli_reply -W "$options" -- "$cur"
        return
    fi
    if [[ ${COMP_WORDS[1]} == new ]]; then
        _tastrell_cli_reply -f -- "$cur"
        return
    fi
    # Snack files and archives in any letter case (archives alone for unpack), and folders to go into.
    local folders files archives=()
    mapfile -t folders < <(compgen -d -- "$cur")
    if [[ ${COMP_WORDS[1]} == unpack ]]; then
        files=()
    else
        mapfile -t files < <(compgen -f -X '!*.[pP][aA][cC]' -- "$cur")
    fi
    if [[ ${COMP_WORDS[1]} != extract && ${COMP_WORDS[1]} != set ]]; then
        local pattern
        for pattern in '*.[lL][zZ][hH]' '*.[lL][hH][aA]' '*.[zZ][iI][pP]' '*.7[zZ]' '*.[tT][aA][rR]*' '*.[tT][gG][zZ]'; do
            mapfile -t -O "${#archives[@]}" archives < <(compgen -f -X "!$pattern" -- "$cur")
        done
    fi
    files+=("${archives[@]}")
    COMPREPLY=("${folders[@]}" "${files[@]}")
}

complete -o filenames -F _tastrell_cli tastrell-cli
